/*
 * Runs one apply against Windows and checks a layout asked for by name. apply_config keeps a fixed
 * order: merge and save newly detected monitors, switch the topology, detect again, pick a layout,
 * turn monitors on or off where it wants that, and finally hand the wanted state to
 * set_wanted_state. Each stage builds on the displays as the one before left them, so a switch is
 * followed by a wait before they are read again. The monitors that are connected but off are
 * queried only when some layout turns a monitor off.
 */
#include "apply/apply_win.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "apply/change_win.hpp"
#include "apply/power_step.hpp"
#include "apply/wanted_state.hpp"
#include "common/text_convert.hpp"
#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/power_win.hpp"
#include "display/topology_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The pause between a switch, of topology or of monitors, and the read of the displays that
// follows it.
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
    // The wait in counter ticks: at 10,000,000 ticks a second, 500 ms are 5,000,000.
    const LONGLONG wanted = frequency.QuadPart * milliseconds / 1000;
    for (;;) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        const LONGLONG left = wanted - (now.QuadPart - start.QuadPart);
        if (left <= 0) {
            return;
        }
        // The division drops the fraction, so 1 is added: 5,000 ticks left at 10,000,000 a second
        // are half a millisecond, which would otherwise become Sleep(0) and spin.
        Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart + 1));
    }
}

namespace {

std::vector<std::string> ids_in(const DisplayState& displays) {
    std::vector<std::string> ids;
    for (const MonitorState& monitor : displays.monitors) {
        ids.push_back(monitor.deviceid);
    }
    return ids;
}

// The id under which Windows names a monitor of the layout; the layout's own when none does.
std::string connected_form(const std::vector<std::string>& connected, const std::string& deviceid) {
    const auto found = std::find_if(connected.begin(), connected.end(),
                                    [&](const std::string& id) { return same_device_id(id, deviceid); });
    return found != connected.end() ? *found : deviceid;
}

// Turns the monitors on and off that the picked layout wants so, and reads the desktop back: the
// lines, and the active monitors as they then are. When that did not work out, the layout is not
// to be set.
DisplayState switch_power(DisplayApi& api, const Config& config, const ConnectedMonitors& connected,
                          const std::vector<PowerChange>& changes, LayoutPick& pick, DisplayState active,
                          const SleepFunction& sleep) {
    std::vector<std::string> turn_on;
    std::vector<std::string> turn_off;
    for (const PowerChange& change : changes) {
        (change.on ? turn_on : turn_off).push_back(change.deviceid);
    }
    // pick.index must hold a value here. The layout may spell the id in other letter case than
    // Windows does, so the connected spelling is looked up first.
    const std::string primary = connected_form(pick.connected, config.layouts.at(*pick.index).primary);
    Result<void> switched = switch_monitors(api, connected, turn_on, turn_off, primary);
    std::vector<std::string> after;
    if (switched) {
        // Only a switch that worked is waited for and read back. After a failed one, the list of
        // ids stays empty and active remains the state the caller passed in.
        sleep(TOPOLOGY_SETTLE_MS);
        if (std::optional<DisplayState> read = read_displays(api)) {
            active = std::move(*read);
            after = ids_in(active);
        } else {
            switched = Error{fill(log_text::OUTCOME_QUERY_FAILED)};  // whether it took is not known
            active = DisplayState{};
        }
    }
    const PowerOutcome outcome = power_outcome(changes, switched, after);
    for (const std::string& line : outcome.lines) {
        write_log_text(line);
    }
    pick.usable = outcome.made;
    return active;
}

}  // namespace

// Gives nullopt when the query fails, which is not the same as an empty list. While no layout
// turns a monitor off, the active monitors are the answer; otherwise those connected but off count
// too.
std::optional<std::vector<std::string>> connected_monitor_ids(DisplayApi& api, const Config& config) {
    if (!turns_a_monitor_off(config.layouts)) {
        std::optional<DisplayState> active = read_displays(api);
        return active ? std::optional(ids_in(*active)) : std::nullopt;
    }
    std::optional<ConnectedMonitors> connected = query_connected_monitors(api);
    return connected ? std::optional(connected_ids(*connected)) : std::nullopt;
}

// Looks the name up, asks for the connected monitors, then tests the fit; the first step that
// fails ends it with nullopt. Nothing is applied: the choice goes back with the monitors it was
// tested against.
std::optional<LayoutChoice> choose_layout(DisplayApi& api, const Config& config, const std::string& name,
                                          LayoutLookup lookup) {
    const std::vector<LayoutConfig>& layouts = config.layouts;
    const std::optional<std::size_t> index =
        lookup == LayoutLookup::ByName ? layout_named(layouts, name) : layout_shown_as(layouts, name);
    if (!index) {
        write_log(log_text::NO_LAYOUT_NAMED, {name});
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> connected = connected_monitor_ids(api, config);
    if (!connected) {
        return std::nullopt;
    }
    const std::string shown = shown_layout_name(layouts, *index);
    if (!layout_fits(layouts[*index], *connected)) {
        write_log(log_text::LAYOUT_DOES_NOT_FIT, {shown});
        return std::nullopt;
    }
    return LayoutChoice{shown, std::move(*connected)};
}

void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  const SleepFunction& sleep) {
    // The other overload takes the choice by non-const reference, so it needs a named object;
    // whatever is left in it is dropped on return.
    std::optional<LayoutChoice> none;
    apply_config(stored, config_path, trigger, api, none, sleep);
}

void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  std::optional<LayoutChoice>& choice, const SleepFunction& sleep) {
    // A reference, not a copy: entries merged below land in stored, which is what save_config
    // writes.
    Config& config = stored.config;
    write_log(log_text::APPLYING, {trigger_display_text(trigger)});

    const DisplayState detected = detect_displays(api);
    write_log(log_text::MONITORS_DETECTED, {decimal_text(detected.monitors.size())});
    const std::vector<MonitorConfig> appended = merge_new_monitors(config, detected.monitors);
    for (const MonitorConfig& entry : appended) {
        write_log(log_text::NEW_MONITOR, {entry.deviceid, decimal_text(entry.width), decimal_text(entry.height)});
    }
    if (!appended.empty()) {
        save_config(config_path, stored);
    }

    if (const std::optional<TopologyStep> step = topology_step(config.config, trigger)) {
        apply_topology(api, step->mode, step->flags);
        sleep(TOPOLOGY_SETTLE_MS);  // after success and failure alike
    }

    // The topology switch may have changed which monitors are active: detect again.
    DisplayState active = detect_displays(api);
    LayoutPick pick;
    if (!turns_a_monitor_off(config.layouts)) {
        pick = pick_layout(config, ids_in(active), choice);
        set_wanted_state(api, wanted_state(config, active, trigger, pick));
        return;
    }
    const std::optional<ConnectedMonitors> connected = query_connected_monitors(api);
    if (connected) {
        pick = pick_layout(config, connected_ids(*connected), choice);
        // An empty list skips the switch and its wait, and pick goes on as chosen. Otherwise
        // switch_power sets pick.usable by the outcome and returns the monitors as last read.
        if (const std::vector<PowerChange> changes = power_changes(config, pick, active, trigger); !changes.empty()) {
            active = switch_power(api, config, *connected, changes, pick, std::move(active), sleep);
        }
    } else {
        pick.usable = false;  // the query logged why; without the connected monitors no layout fits
    }
    // Worked out last, so that it rests on the monitors active after all switching and not on
    // those detected at the start.
    set_wanted_state(api, wanted_state(config, active, trigger, pick));
}

}  // namespace veyra
