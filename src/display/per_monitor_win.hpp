#pragma once

#include <windows.h>

#include <optional>

#include "common/result.hpp"
#include "display/display_api_win.hpp"
#include "display/display_state.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// The per-monitor route, through the GDI display settings of each output.

// Sets one monitor's mode through its path's source: the current mode with only width and height
// changed, and the refresh rate and orientation where the mode names them, applied at once.
// Nothing when the source's device name cannot be obtained (that failure is logged); otherwise
// success or an error text.
std::optional<Result<void>> change_mode_per_monitor(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                                                    const DisplayMode& mode);

// Each monitor's position staged with ChangeDisplaySettingsExW, DM_POSITION and
// CDS_UPDATEREGISTRY | CDS_NORESET (with CDS_SET_PRIMARY for the primary one), then
// ChangeDisplaySettingsExW(NULL, NULL, NULL, 0, NULL) to put them all into effect at once.
// Every display output is named first: when one cannot be, nothing is staged or committed. The
// commit is made also after a failed step, so that nothing staged waits for some later change;
// the first failure is the result.
Result<void> place_per_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout);

}  // namespace veyra
