#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display_api_win.hpp"
#include "display/display_state.hpp"
#include "display/path_query_win.hpp"

namespace veyra {

// The GDI device name of the path's source (such as \\.\DISPLAY1); a failure is logged.
std::optional<std::string> source_device_name(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);

// The device id of the path's target monitor; a failure is logged. May be empty.
std::optional<std::string> target_device_id(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);

// The current display mode of a GDI device (ENUM_CURRENT_SETTINGS into a DEVMODEW that is zero
// but for dmSize), or nothing when it cannot be read. Logs nothing.
std::optional<DEVMODEW> current_display_mode(DisplayApi& api, const std::string& gdi_device_name);

// A path's rotation in degrees; nothing for a value that names none of the four.
std::optional<std::uint16_t> degrees_of(DISPLAYCONFIG_ROTATION rotation);

// A monitor as a snapshot shows it: the size and position of its path's source mode, its
// target's refresh rate to the nearest whole hertz and its rotation (each nothing when the path
// names none).
MonitorState monitor_state(std::string deviceid, const DISPLAYCONFIG_PATH_INFO& path,
                           const DISPLAYCONFIG_SOURCE_MODE& source);

// A monitor's path in a snapshot, and the source mode that path refers to (nullptr when it names
// no valid one).
struct FoundMonitor {
    DISPLAYCONFIG_PATH_INFO* path = nullptr;
    DISPLAYCONFIG_SOURCE_MODE* source = nullptr;
};

// The first path of the snapshot whose target carries the id, byte for byte. The ids are asked
// afresh on every search, so each path whose name cannot be read logs its failure again.
std::optional<FoundMonitor> find_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::string& deviceid);

// The monitor's record as the snapshot shows it, found as find_monitor finds it; nothing when no
// path carries the id or its path names no valid source mode.
std::optional<MonitorState> read_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::string& deviceid);

// The active monitors, for detection: every path whose target id and source name can be read
// (a failure is logged, and that path skipped), also several of one clone group, each with its
// id and the current size of its source's GDI mode (0 x 0 when that cannot be read). No monitor
// when the query fails.
DisplayState detect_displays(DisplayApi& api);

// The same, with nothing when the query fails.
std::optional<DisplayState> read_displays(DisplayApi& api);

// The monitors of the snapshot whose id and source mode can be read, each as monitor_state reads
// it; a failure to name one is logged where it is met, and that monitor is left out. Where
// `paths` is given, it gets each monitor's path, in the same order.
DisplayState displays_in(DisplayApi& api, DisplayPathSnapshot& snapshot,
                         std::vector<const DISPLAYCONFIG_PATH_INFO*>* paths = nullptr);

}  // namespace veyra
