#include "apply/apply_win.hpp"

#include <optional>
#include <vector>

#include "apply/change_win.hpp"
#include "apply/wanted_state.hpp"
#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/topology_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

constexpr unsigned TOPOLOGY_SETTLE_MS = 500;

static_assert(TOPOLOGY_CLONE_FLAGS == (SDC_APPLY | SDC_TOPOLOGY_CLONE));
static_assert(TOPOLOGY_EXTEND_FLAGS == (SDC_APPLY | SDC_TOPOLOGY_EXTEND));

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

    const DisplayState detected = detect_displays(api);
    write_log(log_text::MONITORS_DETECTED, {std::to_string(detected.monitors.size())});
    const std::vector<MonitorConfig> appended = merge_new_monitors(config, detected.monitors);
    for (const MonitorConfig& entry : appended) {
        write_log(log_text::NEW_MONITOR, {entry.deviceid, std::to_string(entry.width), std::to_string(entry.height)});
    }
    if (!appended.empty()) {
        save_config(config_path, stored);
    }

    if (const std::optional<TopologyStep> step = topology_step(config.config, trigger)) {
        apply_topology(api, step->mode, step->flags);
        sleep(TOPOLOGY_SETTLE_MS);  // after success and failure alike
    }

    // The topology switch may have changed which monitors are active: detect again.
    set_wanted_state(api, wanted_state(config, detect_displays(api), trigger));
}

}  // namespace veyra
