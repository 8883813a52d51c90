#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display_api_win.hpp"

namespace veyra {

// One active monitor at detection time.
struct DetectedMonitor {
    std::string deviceid;     // the key of the monitor's entry in config.toml
    std::uint32_t width = 0;  // current mode of its source; 0 x 0 when it cannot be read
    std::uint32_t height = 0;

    friend bool operator==(const DetectedMonitor&, const DetectedMonitor&) = default;
};

// The GDI device name of the path's source (such as \\.\DISPLAY1); a failure is logged.
std::optional<std::string> source_device_name(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);

// The device id of the path's target monitor; a failure is logged. May be empty.
std::optional<std::string> target_device_id(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path);

// The current display mode of a GDI device (ENUM_CURRENT_SETTINGS into a DEVMODEW that is zero
// but for dmSize), or nothing when it cannot be read. Logs nothing.
std::optional<DEVMODEW> current_display_mode(DisplayApi& api, const std::string& gdi_device_name);

// The active monitors in path order, and whether two of the active paths show one source (a
// clone group); no monitor when the query fails.
struct DetectedDisplays {
    std::vector<DetectedMonitor> monitors;
    bool clone = false;
};
DetectedDisplays detect_displays(DisplayApi& api);

// The monitors of detect_displays.
std::vector<DetectedMonitor> detect_monitors(DisplayApi& api);

}  // namespace veyra
