#include "apply/capture_rules.hpp"

#include "display/apply_rules.hpp"

namespace veyra {
namespace {

MonitorConfig& entry_for(std::vector<MonitorConfig>& monitors, const std::string& deviceid) {
    if (const MonitorConfig* found = find_monitor_config(monitors, deviceid)) {
        return monitors[static_cast<std::size_t>(found - monitors.data())];
    }
    return monitors.emplace_back(MonitorConfig{deviceid, 1, 1, 0, 0});
}

}  // namespace

std::size_t take_current_displays(Config& config, const CurrentDisplays& current) {
    for (const CurrentMonitor& monitor : current.monitors) {
        MonitorConfig& entry = entry_for(config.monitors, monitor.deviceid);
        entry.width = monitor.width;
        entry.height = monitor.height;
    }
    config.config.mode = current.clone ? "clone" : "extend";
    return current.monitors.size();
}

}  // namespace veyra
