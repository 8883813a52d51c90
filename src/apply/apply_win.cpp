#include "apply/apply_win.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/resolution_win.hpp"
#include "display/topology_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

constexpr unsigned TOPOLOGY_SETTLE_MS = 500;

// Appends a default entry for every detected monitor without one; true when any was added.
bool merge_new_monitors(Config& config, const std::vector<DetectedMonitor>& detected) {
    bool appended = false;
    for (const DetectedMonitor& monitor : detected) {
        if (find_monitor_config(config.monitors, monitor.deviceid) != nullptr) {
            continue;  // a stored size or flag is never overwritten from the detection
        }
        write_log(log_text::NEW_MONITOR,
                  {monitor.deviceid, std::to_string(monitor.width), std::to_string(monitor.height)});
        config.monitors.push_back(MonitorConfig{monitor.deviceid, 1, 1, monitor.width, monitor.height});
        appended = true;
    }
    return appended;
}

std::vector<ResolutionTarget> select_targets(const Config& config, const std::vector<DetectedMonitor>& detected,
                                             ApplyTrigger trigger) {
    std::vector<ResolutionTarget> targets;
    for (const DetectedMonitor& monitor : detected) {
        const MonitorConfig* entry = find_monitor_config(config.monitors, monitor.deviceid);
        if (entry != nullptr && trigger_allows(trigger, entry->setonstart, entry->setonchange)) {
            targets.push_back(
                ResolutionTarget{monitor.deviceid, entry->width, entry->height, entry->refresh, entry->rotation});
        }
    }
    return targets;
}

std::vector<std::string> ids_of(const std::vector<DetectedMonitor>& detected) {
    std::vector<std::string> ids;
    for (const DetectedMonitor& monitor : detected) {
        ids.push_back(monitor.deviceid);
    }
    return ids;
}

// Each active monitor with the size its desktop will have: its target's, else the current one.
std::vector<MonitorSize> running_sizes(const std::vector<DetectedMonitor>& active,
                                       const std::vector<ResolutionTarget>& targets) {
    std::vector<MonitorSize> sizes;
    for (const DetectedMonitor& monitor : active) {
        const auto target = std::find_if(targets.begin(), targets.end(),
                                         [&](const ResolutionTarget& t) { return t.deviceid == monitor.deviceid; });
        sizes.push_back(target != targets.end() ? MonitorSize{monitor.deviceid, target->width, target->height}
                                                : MonitorSize{monitor.deviceid, monitor.width, monitor.height});
    }
    return sizes;
}

// What the apply does about the arrangement: sets `target`, or, after the resolutions, logs why
// the layout of these monitors is not set (`refused`) or that there is none for them.
struct LayoutChoice {
    std::optional<LayoutTarget> target;
    std::optional<std::string> refused;
    bool none_fits = false;
};

// The arrangement for the active monitors, when a layout fits them and its flags let the trigger
// through. Layouts belong to the extended desktop: in clone mode, and on a desktop whose monitors
// share a source whatever the mode says, there is none.
LayoutChoice select_layout(const Config& config, const DetectedDisplays& displays,
                           const std::vector<ResolutionTarget>& targets, ApplyTrigger trigger) {
    LayoutChoice choice;
    if (config.layouts.empty() || config.config.mode == "clone" || displays.clone) {
        return choice;
    }
    const LayoutConfig* layout = find_layout(config.layouts, ids_of(displays.monitors));
    if (layout == nullptr) {
        choice.none_fits = true;
        return choice;
    }
    if (!trigger_allows(trigger, layout->setonstart, layout->setonchange)) {
        return choice;
    }
    Result<LayoutTarget> placed = place_layout(*layout, running_sizes(displays.monitors, targets));
    if (placed) {
        choice.target = std::move(placed).value();
    } else {
        choice.refused = placed.error();
    }
    return choice;
}

}  // namespace

void sleep_at_least(unsigned milliseconds) {
    // Sleep may wake up to a timer tick early; keep waiting until the time has really passed.
    LARGE_INTEGER frequency{};
    LARGE_INTEGER start{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG wanted = frequency.QuadPart * milliseconds / 1000;
    for (;;) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        const LONGLONG left = wanted - (now.QuadPart - start.QuadPart);
        if (left <= 0) {
            return;
        }
        Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart + 1));
    }
}

void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  const SleepFunction& sleep) {
    Config& config = stored.config;
    write_log(log_text::APPLYING, {trigger_display_text(trigger)});

    const std::vector<DetectedMonitor> detected = detect_monitors(api);
    write_log(log_text::MONITORS_DETECTED, {std::to_string(detected.size())});
    if (merge_new_monitors(config, detected)) {
        save_config(config_path, stored);
    }

    if (trigger_allows(trigger, config.config.setonstart, config.config.setonchange)) {
        apply_topology(api, config.config.mode);
        sleep(TOPOLOGY_SETTLE_MS);  // after success and failure alike
    }

    // The topology switch may have changed which monitors are active: detect again.
    const DetectedDisplays active = detect_displays(api);
    const std::vector<ResolutionTarget> targets = select_targets(config, active.monitors, trigger);
    const LayoutChoice layout = select_layout(config, active, targets, trigger);
    apply_resolutions(api, targets, layout.target);
    if (layout.refused) {
        write_log(log_text::LAYOUT_FAILED, {*layout.refused});
    }
    if (layout.none_fits) {
        write_log(log_text::NO_LAYOUT, {std::to_string(active.monitors.size())});
    }
}

}  // namespace veyra
