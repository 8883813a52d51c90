#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "display/display_api_win.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// Monitors connected but off, and turning monitors on and off.

// A connected monitor: its target, and its id made as for an active one.
struct ConnectedMonitor {
    LUID adapter{};
    UINT32 target = 0;
    std::string deviceid;
};

// What one query of every path (QDC_ALL_PATHS) shows: the paths as Windows wrote them, active
// ones and inactive ones, and each target that Windows reports available (targetAvailable) once,
// in the order first met; a target whose name cannot be read is left out (the failure is logged).
struct ConnectedMonitors {
    DisplayPathSnapshot all_paths;
    std::vector<ConnectedMonitor> monitors;
};

// Nothing when the query fails (logged).
std::optional<ConnectedMonitors> query_connected_monitors(DisplayApi& api);

// The ids of the connected monitors, in order.
std::vector<std::string> connected_ids(const ConnectedMonitors& connected);

// One SetDisplayConfig that supplies the topology: the active paths but those of the monitors to
// turn off, then for each monitor to turn on an inactive path of its target whose source no other
// of these paths uses; the path of the main monitor first. Modes are left to Windows. An error
// names a monitor that has no free source (nothing is called then) or gives Windows' result.
Result<void> switch_monitors(DisplayApi& api, const ConnectedMonitors& connected,
                             const std::vector<std::string>& turn_on, const std::vector<std::string>& turn_off,
                             const std::string& primary);

}  // namespace veyra
