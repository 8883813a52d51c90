#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "apply/outcomes.hpp"
#include "apply/setting_rules.hpp"
#include "apply/wanted_state.hpp"
#include "common/result.hpp"
#include "display/display_api_win.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// A monitor's display scaling, read with the scaling request on its path's source, and its HDR,
// read with the newer request on its path's target and the older one when that fails. A failure
// is the detail that names the request and Windows' error text.
Result<ScaleSteps> read_scale(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);
Result<HdrState> read_hdr(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);

// The settings' phases, after the modes and the arrangement, each monitor at the path that the
// joint change found in its snapshot for the monitor's first mode (`mode_paths`, per wanted
// mode; wanted_state gives every monitor with a setting a mode), or else found there by a search
// (a monitor without a path is not active): first the scaling, each source read, set where the
// value does not stand (a clone group's by its last monitor) and read back where set; then HDR,
// each monitor read, switched where it is not as wanted and read back where switched. A setting
// that stands already is not set. Fills outcomes.scales and outcomes.hdrs, one outcome per
// wanted setting; gives how many monitors' HDR a set request switched.
std::size_t set_wanted_settings(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                                const std::vector<const DISPLAYCONFIG_PATH_INFO*>& mode_paths, Outcomes& outcomes);

}  // namespace veyra
