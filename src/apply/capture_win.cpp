#include "apply/capture_win.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "apply/capture_rules.hpp"
#include "apply/setting_rules.hpp"
#include "apply/settings_win.hpp"
#include "common/text_convert.hpp"
#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "display/power_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

void save_current_layout(StoredConfig& stored, const std::string& config_path, DisplayApi& api,
                         const std::optional<LayoutChoice>& choice) {
    std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        return;  // the query logged why; what is not known is not saved
    }
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    DisplayState current = displays_in(api, *snapshot, &paths);
    // A scaling or HDR state that cannot be read leaves the key as it is, without a line: the
    // capture is of the layout, and an apply with the key reports the read's failure.
    for (std::size_t i = 0; i < current.monitors.size(); ++i) {
        if (const Result<ScaleSteps> steps = read_scale(api, *paths[i])) {
            current.monitors[i].scale = captured_scale(steps.value());
        }
        if (const Result<HdrState> hdr = read_hdr(api, *paths[i])) {
            current.monitors[i].hdr = captured_hdr(hdr.value());
        }
    }
    if (current.monitors.empty()) {
        write_log(log_text::CAPTURE_NO_MONITOR);  // a desktop of none is nothing to keep
        return;
    }
    std::vector<std::string> off;
    if (turns_a_monitor_off(stored.config.layouts)) {
        const std::optional<ConnectedMonitors> connected = query_connected_monitors(api);
        if (!connected) {
            return;  // the query logged why; a layout without the monitors that are off is not kept
        }
        for (const std::string& id : connected_ids(*connected)) {
            if (std::none_of(current.monitors.begin(), current.monitors.end(),
                             [&](const MonitorState& monitor) { return monitor.deviceid == id; })) {
                off.push_back(id);
            }
        }
    }
    const std::size_t taken = take_current_displays(stored.config, current, off, choice);
    if (save_config(config_path, stored)) {
        write_log(log_text::LAYOUT_CAPTURED, {decimal_text(taken)});
    }
}

}  // namespace veyra
