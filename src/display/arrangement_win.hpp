#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/result.hpp"
#include "display/apply_rules.hpp"
#include "display/display_api_win.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// A monitor of the arrangement whose desktop does not stand where it should.
struct Misplaced {
    std::string deviceid;
    POINTL running{};
    POINTL wanted{};
};

// Writes each monitor's position into the source mode of its path in the snapshot, for the
// joint change; an error, and no position written, when a monitor has no active path or no valid
// source mode there.
Result<void> prepare_positions(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout);

// The first monitor of the arrangement that the snapshot shows elsewhere; nothing when every
// one stands where it should, or cannot be found there (that shows nothing against it).
std::optional<Misplaced> first_misplaced(DisplayApi& api, const DisplayPathSnapshot& snapshot,
                                         const LayoutTarget& layout);

// The per-monitor route: each monitor's position staged with ChangeDisplaySettingsExW,
// DM_POSITION and CDS_UPDATEREGISTRY | CDS_NORESET (with CDS_SET_PRIMARY for the primary one),
// then ChangeDisplaySettingsExW(NULL, NULL, NULL, 0, NULL) to put them all into effect at once.
// Every display output is named first: when one cannot be, nothing is staged or committed. The
// commit is made also after a failed step, so that nothing staged waits for some later change;
// the first failure is the result.
Result<void> place_per_monitor(DisplayApi& api, const DisplayPathSnapshot& snapshot, const LayoutTarget& layout);

}  // namespace veyra
