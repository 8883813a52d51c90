/*
 * Writes the displays as they stand into the configuration in memory; saving is left to the
 * caller. take_current_displays updates an entry for each monitor, then the mode, and in extend
 * passes the positions to take_layout, which rewrites the layout in force or appends a new one. An
 * optional value that the current state lacks leaves the stored one in place.
 */
#include "apply/capture_rules.hpp"

#include <algorithm>

#include "apply/apply_rules.hpp"

namespace veyra {
namespace {

// The lookup gives a const pointer, so its offset is used to reach the same entry for writing. The
// reference is good only until the next call, whose emplace_back may move the vector.
MonitorConfig& entry_for(std::vector<MonitorConfig>& monitors, const std::string& deviceid) {
    if (const MonitorConfig* found = find_monitor_config(monitors, deviceid)) {
        return monitors[static_cast<std::size_t>(found - monitors.data())];
    }
    return monitors.emplace_back(MonitorConfig{deviceid, 1, 1, 0, 0});
}

constexpr std::uint32_t MAX_STORED_REFRESH_HZ = 1000;  // what config.toml takes

void take_layout(std::vector<LayoutConfig>& layouts, const std::vector<MonitorState>& monitors,
                 const std::vector<std::string>& off, std::optional<LayoutChoice>& choice) {
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const MonitorState& m) { return m.x == 0 && m.y == 0; });
    if (primary == monitors.end()) {
        return;
    }
    std::vector<std::string> ids;
    std::vector<LayoutPosition> positions;
    // The ids keep every monitor for finding the layout, while positions takes only the first of
    // each. Active monitors go in before those that are off, so an id in both keeps its real
    // position.
    const auto place = [&](LayoutPosition position) {
        ids.push_back(position.deviceid);
        // A layout places each monitor once (the file takes no other); the apply uses the first.
        if (std::none_of(positions.begin(), positions.end(),
                         [&](const LayoutPosition& p) { return same_device_id(p.deviceid, position.deviceid); })) {
            positions.push_back(std::move(position));
        }
    };
    for (const MonitorState& monitor : monitors) {
        place(LayoutPosition{monitor.deviceid, monitor.x, monitor.y});
    }
    for (const std::string& deviceid : off) {
        place(LayoutPosition{deviceid, 0, 0, false});
    }
    if (const std::optional<std::size_t> in_force = layout_in_force(layouts, ids, choice)) {
        LayoutConfig& layout = layouts[*in_force];
        layout.primary = primary->deviceid;
        layout.positions = std::move(positions);
    } else {
        layouts.push_back(LayoutConfig{1, 1, primary->deviceid, std::move(positions)});
    }
}

}  // namespace

std::size_t take_current_displays(Config& config, const DisplayState& current, const std::vector<std::string>& off,
                                  std::optional<LayoutChoice> choice) {
    if (current.monitors.empty()) {
        return 0;  // no desktop to take: a stored mode stays
    }
    for (const MonitorState& monitor : current.monitors) {
        MonitorConfig& entry = entry_for(config.monitors, monitor.deviceid);
        const DisplayMode& mode = monitor.mode;
        entry.width = mode.width;
        entry.height = mode.height;
        // Tested before the cast: 65596 would otherwise be cut to 16 bits and stored as 60.
        if (mode.refresh && *mode.refresh >= 1 && *mode.refresh <= MAX_STORED_REFRESH_HZ) {
            entry.refresh = static_cast<std::uint16_t>(*mode.refresh);
        }
        if (mode.rotation) {
            entry.rotation = mode.rotation;
        }
        if (monitor.scale) {
            entry.scale = monitor.scale;
        }
        if (monitor.hdr) {
            entry.hdr = monitor.hdr;
        }
    }
    config.config.mode = current.clone ? "clone" : "extend";
    if (!current.clone) {
        take_layout(config.layouts, current.monitors, off, choice);
    }
    // Counts monitors, not entries: two with the same id give 2 though they share one entry.
    return current.monitors.size();
}

}  // namespace veyra
