#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "common/result.hpp"
#include "display/display_api_win.hpp"
#include "display/display_state.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// What the snapshot carries into the joint change: per wanted mode, in order, whether it went in
// or why not, and its monitor's path in the snapshot (nullptr when it has none); and the same for
// the arrangement's positions, when there is an arrangement.
struct JointChange {
    std::vector<Result<void>> modes;
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    std::optional<Result<void>> positions;
};

// Writes into the snapshot each wanted mode, into its monitor's path (centred scaling, and the
// refresh rate and rotation where the mode has them; with a rate, no target mode, so that Windows
// picks the one that fits) and source mode (the size, written as wanted, unchecked), and then the
// arrangement's positions into the source modes. A mode whose monitor has no active path or no
// valid source mode there is left out; the positions go in only when every monitor has both.
JointChange prepare_joint_change(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::vector<WantedMode>& modes,
                                 const LayoutTarget* layout);

// The one change of the whole desktop: SetDisplayConfig with the snapshot as supplied, applied,
// changes allowed. Windows' result.
LONG make_joint_change(DisplayApi& api, DisplayPathSnapshot& snapshot);

}  // namespace veyra
