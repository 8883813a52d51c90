/*
 * Turns the configuration and the detected monitors into plain values that say what to change: new
 * entries, the topology switch, then modes, arrangement and settings. wanted_state ties the last
 * three together; the modes come first because the arrangement is checked at the sizes they lead
 * to. Modes and settings share one lookup, so a monitor without an entry, or whose flags keep the
 * trigger out, appears in neither. Only merge_new_monitors changes the configuration it is given.
 */
#include "apply/wanted_state.hpp"

#include <algorithm>
#include <utility>

namespace veyra {
namespace {

// The entry of an active monitor, when it lets the trigger through.
const MonitorConfig* entry_for_trigger(const Config& config, const MonitorState& monitor, ApplyTrigger trigger) {
    const MonitorConfig* entry = find_monitor_config(config.monitors, monitor.deviceid);
    // The null test comes first, since a monitor may have no entry; the caller cannot tell that
    // case from a trigger kept out.
    return entry != nullptr && trigger_allows(trigger, entry->setonstart, entry->setonchange) ? entry : nullptr;
}

std::vector<WantedMode> wanted_modes(const Config& config, const std::vector<MonitorState>& active,
                                     ApplyTrigger trigger) {
    std::vector<WantedMode> modes;
    for (const MonitorState& monitor : active) {
        if (const MonitorConfig* entry = entry_for_trigger(config, monitor, trigger)) {
            const DisplayMode mode{entry->width, entry->height, entry->refresh, entry->rotation};
            // Duplicates stay in: the settings phase uses a mode's position in this list as its
            // index into the paths found, so the order must hold.
            modes.push_back(WantedMode{monitor.deviceid, mode});
        }
    }
    return modes;
}

std::vector<WantedSettings> wanted_settings(const Config& config, const std::vector<MonitorState>& active,
                                            ApplyTrigger trigger) {
    std::vector<WantedSettings> settings;
    for (const MonitorState& monitor : active) {
        const MonitorConfig* entry = entry_for_trigger(config, monitor, trigger);
        const bool listed = std::any_of(settings.begin(), settings.end(), [&](const WantedSettings& wanted) {
            return wanted.deviceid == monitor.deviceid;
        });
        // Tests whether the keys are present, not their values: a stored `hdr` of false still
        // makes an entry, which asks for HDR off.
        if (entry != nullptr && (entry->scale || entry->hdr) && !listed) {
            settings.push_back(WantedSettings{monitor.deviceid, entry->scale, entry->hdr});
        }
    }
    return settings;
}

// Each active monitor with the size its desktop will have: its wanted mode's, else the current one.
std::vector<MonitorSize> running_sizes(const std::vector<MonitorState>& active, const std::vector<WantedMode>& modes) {
    std::vector<MonitorSize> sizes;
    for (const MonitorState& monitor : active) {
        const auto wanted = std::find_if(modes.begin(), modes.end(),
                                         [&](const WantedMode& mode) { return mode.deviceid == monitor.deviceid; });
        // A monitor now at 1920x1080 whose wanted mode is 2560x1440 counts as 2560x1440 here.
        const DisplayMode& mode = wanted != modes.end() ? wanted->mode : monitor.mode;
        sizes.push_back(MonitorSize{monitor.deviceid, mode.width, mode.height});
    }
    return sizes;
}

LayoutStep layout_step(const Config& config, const DisplayState& active, const std::vector<WantedMode>& modes,
                       ApplyTrigger trigger, const LayoutPick& pick) {
    if (config.layouts.empty() || config.config.mode == "clone" || active.clone || !pick.usable) {
        return {};
    }
    // Asked only after the tests above, so a clone desktop or an unusable pick gives an empty
    // step, not NoLayoutFits.
    if (!pick.index) {
        return NoLayoutFits{pick.connected.size()};
    }
    const LayoutConfig* layout = layout_to_set(config, pick, active, trigger);
    if (layout == nullptr) {
        return {};
    }
    Result<LayoutTarget> placed = place_layout(*layout, running_sizes(active.monitors, modes));
    if (!placed) {
        return LayoutRefused{placed.error()};
    }
    return std::move(placed).value();
}

}  // namespace

std::vector<MonitorConfig> merge_new_monitors(Config& config, const std::vector<MonitorState>& detected) {
    std::vector<MonitorConfig> appended;
    for (const MonitorState& monitor : detected) {
        // Searches the list that grows below, so a new monitor's second path finds the entry just
        // added for its first.
        if (find_monitor_config(config.monitors, monitor.deviceid) == nullptr) {
            appended.push_back(MonitorConfig{monitor.deviceid, 1, 1, monitor.mode.width, monitor.mode.height});
            config.monitors.push_back(appended.back());
        }
    }
    return appended;
}

std::optional<TopologyStep> topology_step(const GlobalConfig& global, ApplyTrigger trigger) {
    if (!trigger_allows(trigger, global.setonstart, global.setonchange)) {
        return std::nullopt;
    }
    return TopologyStep{global.mode, topology_flags(global.mode)};
}

WantedState wanted_state(const Config& config, const DisplayState& active, ApplyTrigger trigger,
                         const LayoutPick& pick) {
    WantedState wanted{wanted_modes(config, active.monitors, trigger)};
    wanted.layout = layout_step(config, active, wanted.modes, trigger, pick);
    wanted.settings = wanted_settings(config, active.monitors, trigger);
    return wanted;
}

}  // namespace veyra
