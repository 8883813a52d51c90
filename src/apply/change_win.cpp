#include "apply/change_win.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apply/outcomes.hpp"
#include "apply/settings_win.hpp"
#include "common/text_convert.hpp"
#include "display/joint_change_win.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "display/per_monitor_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// What the per-monitor route took on: how many modes went it, and the positions' outcome when
// they went it.
struct Routed {
    std::size_t modes = 0;
    std::optional<Result<void>> positions;
};

// The arrangement, when its positions went into the joint change.
const LayoutTarget* layout_in(const WantedState& wanted, const JointChange& joint) {
    return joint.positions && joint.positions->ok() ? std::get_if<LayoutTarget>(&wanted.layout) : nullptr;
}

void write_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        write_log_text(line);
    }
}

// An error for each mode that the joint change leaves out; the layout's outcome is its positions'.
Outcomes outcomes_before(const WantedState& wanted, const JointChange& joint) {
    Outcomes outcomes;
    for (std::size_t i = 0; i < wanted.modes.size(); ++i) {
        if (!joint.modes[i].ok()) {
            outcomes.modes.insert_or_assign(wanted.modes[i].deviceid, joint.modes[i]);
        }
    }
    if (joint.positions) {
        outcomes.layout = *joint.positions;
    }
    return outcomes;
}

ReadMonitor reader(DisplayApi& api, DisplayPathSnapshot& snapshot) {
    return [&api, &snapshot](const std::string& deviceid) { return read_monitor(api, snapshot, deviceid); };
}

void route_mode(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, const WantedMode& mode, Outcomes& outcomes) {
    if (std::optional<Result<void>> outcome = change_mode_per_monitor(api, path, mode.mode)) {
        outcomes.modes.insert_or_assign(mode.deviceid, std::move(*outcome));
    }
}

Result<void> route_positions(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout,
                             Outcomes& outcomes) {
    outcomes.layout = place_per_monitor(api, snapshot, layout);
    return outcomes.layout;
}

// After a joint change that failed, or none at all: each mode without success goes the per-monitor
// route, its path searched for once more in the snapshot of the change, and so do the positions
// that were in the change.
Routed route_without_success(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                             const JointChange& joint, Outcomes& outcomes) {
    Routed routed;
    for (const WantedMode& mode : wanted.modes) {
        const Result<void>* known = outcomes.modes.find(mode.deviceid);
        if (known != nullptr && known->ok()) {
            continue;
        }
        const std::optional<FoundMonitor> found = find_monitor(api, snapshot, mode.deviceid);
        if (!found) {
            continue;
        }
        ++routed.modes;
        route_mode(api, *found->path, mode, outcomes);
    }
    if (const LayoutTarget* layout = layout_in(wanted, joint)) {
        routed.positions = route_positions(api, snapshot, *layout, outcomes);
    }
    return routed;
}

// SetDisplayConfig can return 0 for a change it did not make: SDC_ALLOW_CHANGES lets Windows take
// another mode than the one asked for, and Wine's implementation changes nothing at all. So after
// a joint change that Windows took, the desktop is read back once: each mode whose monitor runs at
// another goes the per-monitor route at once, as after a failed change, and then the positions
// when a monitor stands elsewhere. A monitor that the read-back cannot find, or that has no valid
// source mode there, shows nothing against its success.
Routed route_what_the_change_left(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                                  const JointChange& joint, Outcomes& outcomes) {
    Routed routed;
    std::optional<DisplayPathSnapshot> now = query_display_paths(api);
    if (!now) {
        return routed;  // the query logged why; the change's outcomes stand
    }
    for (const WantedMode& mode : modes_to_check(wanted.modes, outcomes)) {
        const std::optional<FoundMonitor> found = find_monitor(api, *now, mode.deviceid);
        if (!found || found->source == nullptr) {
            continue;
        }
        const std::optional<DisplayMode> running =
            mode_not_taken(mode.mode, monitor_state(mode.deviceid, *found->path, *found->source).mode);
        if (!running) {
            continue;
        }
        write_log_text(mode_not_taken_line(mode, *running));
        outcomes.modes.erase(mode.deviceid);  // no success; with none from the route, none at all
        ++routed.modes;
        route_mode(api, *found->path, mode, outcomes);
    }
    if (const LayoutTarget* layout = layout_in(wanted, joint)) {
        if (const std::optional<Misplaced> misplaced = first_misplaced(*layout, reader(api, *now))) {
            write_log_text(misplaced_line(*misplaced));
            routed.positions = route_positions(api, snapshot, *layout, outcomes);
        }
    }
    return routed;
}

// The joint change, when the snapshot carries anything into it, and the per-monitor route for
// what it leaves.
Routed change_jointly(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                      const JointChange& joint, Outcomes& outcomes) {
    const auto prepared = static_cast<std::size_t>(
        std::count_if(joint.modes.begin(), joint.modes.end(), [](const Result<void>& mode) { return mode.ok(); }));
    if (prepared == 0 && layout_in(wanted, joint) == nullptr) {
        return route_without_success(api, snapshot, wanted, joint, outcomes);
    }
    const LONG result = make_joint_change(api, snapshot);
    if (result == ERROR_SUCCESS) {
        for (std::size_t i = 0; i < wanted.modes.size(); ++i) {
            if (joint.modes[i].ok()) {
                outcomes.modes.insert_or_assign(wanted.modes[i].deviceid, Result<void>());
            }
        }
        return route_what_the_change_left(api, snapshot, wanted, joint, outcomes);
    }
    if (prepared > 0) {
        write_log(log_text::JOINT_CHANGE_FAILED, {decimal_text(prepared), decimal_text(result)});
    }
    return route_without_success(api, snapshot, wanted, joint, outcomes);
}

// Each per-monitor change sets a whole source, and the monitors of a clone group share one: a
// later mode's change can undo an earlier one's success. So after the route each success is read
// back once more, and a mode that its monitor does not run at is reported with the mode it has;
// so is an arrangement that the route left a monitor of elsewhere.
void read_back_route(DisplayApi& api, const WantedState& wanted, const Routed& routed, Outcomes& outcomes) {
    const bool placed = routed.positions && routed.positions->ok();
    if (routed.modes == 0 && !placed) {
        return;
    }
    std::optional<DisplayPathSnapshot> now = query_display_paths(api);
    if (!now) {
        return;  // the query logged why; the route's outcomes stand
    }
    if (routed.modes > 0) {
        for (const WantedMode& mode : modes_to_check(wanted.modes, outcomes)) {
            const std::optional<MonitorState> monitor = read_monitor(api, *now, mode.deviceid);
            const std::optional<DisplayMode> running =
                monitor ? mode_not_taken(mode.mode, monitor->mode) : std::nullopt;
            if (running) {
                outcomes.modes.insert_or_assign(mode.deviceid, other_mode_error(mode, *running));
            }
        }
    }
    const LayoutTarget* layout = std::get_if<LayoutTarget>(&wanted.layout);
    if (placed && layout != nullptr) {
        if (const std::optional<Misplaced> misplaced = first_misplaced(*layout, reader(api, *now))) {
            outcomes.layout = misplaced_error(*misplaced);
        }
    }
}

// Some drivers move a monitor's refresh rate when its HDR is switched. So after a switch the
// modes set with a rate are read back once more, and each whose rate moved goes the per-monitor
// route; the route's read-back follows.
void route_rates_moved_by_hdr(DisplayApi& api, const WantedState& wanted, Outcomes& outcomes, Routed& routed) {
    const auto with_rate = [](const WantedMode& mode) { return mode.mode.refresh.has_value(); };
    if (std::none_of(wanted.modes.begin(), wanted.modes.end(), with_rate)) {
        return;
    }
    std::optional<DisplayPathSnapshot> now = query_display_paths(api);
    if (!now) {
        return;  // the query logged why; the outcomes stand
    }
    for (const WantedMode& mode : modes_to_check(wanted.modes, outcomes)) {
        const std::optional<FoundMonitor> found =
            with_rate(mode) ? find_monitor(api, *now, mode.deviceid) : std::nullopt;
        if (found && found->source != nullptr &&
            rate_moved(mode.mode, monitor_state(mode.deviceid, *found->path, *found->source).mode)) {
            ++routed.modes;
            route_mode(api, *found->path, mode, outcomes);
        }
    }
}

}  // namespace

void set_wanted_state(DisplayApi& api, const WantedState& wanted) {
    std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        write_lines(result_lines(wanted, all_failed(wanted, Error{fill(log_text::OUTCOME_QUERY_FAILED)})));
        return;
    }
    Outcomes outcomes;
    Routed routed;
    std::vector<const DISPLAYCONFIG_PATH_INFO*> mode_paths;
    const LayoutTarget* layout = std::get_if<LayoutTarget>(&wanted.layout);
    if (!wanted.modes.empty() || layout != nullptr) {
        JointChange joint = prepare_joint_change(api, *snapshot, wanted.modes, layout);
        outcomes = outcomes_before(wanted, joint);
        routed = change_jointly(api, *snapshot, wanted, joint, outcomes);
        mode_paths = std::move(joint.paths);
    }
    if (set_wanted_settings(api, *snapshot, wanted, mode_paths, outcomes) > 0) {
        route_rates_moved_by_hdr(api, wanted, outcomes, routed);
    }
    read_back_route(api, wanted, routed, outcomes);
    write_lines(result_lines(wanted, outcomes));
}

}  // namespace veyra
