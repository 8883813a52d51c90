#include "apply/apply_win.hpp"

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

// The arrangement for the active monitors, when a layout fits them and its flags let the trigger
// through. Layouts belong to the extended desktop: in clone mode there is none. A layout that
// cannot be placed is reported here.
std::optional<LayoutTarget> select_layout(const Config& config, const std::vector<std::string>& active,
                                          ApplyTrigger trigger, bool& none_fits) {
    none_fits = false;
    if (config.layouts.empty() || config.config.mode == "clone") {
        return std::nullopt;
    }
    const LayoutConfig* layout = find_layout(config.layouts, active);
    if (layout == nullptr) {
        none_fits = true;
        return std::nullopt;
    }
    if (!trigger_allows(trigger, layout->setonstart, layout->setonchange)) {
        return std::nullopt;
    }
    Result<LayoutTarget> placed = place_layout(*layout, active);
    if (!placed) {
        write_log(log_text::LAYOUT_FAILED, {placed.error()});
        return std::nullopt;
    }
    return std::move(placed).value();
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
    const std::vector<DetectedMonitor> active = detect_monitors(api);
    bool no_layout_fits = false;
    const std::optional<LayoutTarget> layout = select_layout(config, ids_of(active), trigger, no_layout_fits);
    apply_resolutions(api, select_targets(config, active, trigger), layout);
    if (no_layout_fits) {
        write_log(log_text::NO_LAYOUT, {std::to_string(active.size())});
    }
}

}  // namespace veyra
