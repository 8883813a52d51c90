/*
 * Works out which monitors a layout has to switch on or off, and afterwards judges from a fresh
 * list of active ids whether that happened. power_changes runs before the switch and takes its ids
 * from the connected and active lists. power_outcome takes those same changes with the result of
 * the switch and the ids active after it.
 */
#include "apply/power_step.hpp"

#include <algorithm>
#include <optional>

#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The result points into ids, so the list must outlive it and stay unchanged.
const std::string* find_monitor_id(const std::vector<std::string>& ids, const std::string& deviceid) {
    const auto found =
        std::find_if(ids.begin(), ids.end(), [&](const std::string& id) { return same_device_id(id, deviceid); });
    return found == ids.end() ? nullptr : &*found;
}

}  // namespace

std::vector<PowerChange> power_changes(const Config& config, const LayoutPick& pick, const DisplayState& active,
                                       ApplyTrigger trigger) {
    std::vector<PowerChange> changes;
    const LayoutConfig* layout = layout_to_set(config, pick, active, trigger);
    if (layout == nullptr) {
        return changes;
    }
    std::vector<std::string> active_ids;
    for (const MonitorState& monitor : active.monitors) {
        active_ids.push_back(monitor.deviceid);
    }
    for (const LayoutPosition& position : layout->positions) {
        const std::string* on = find_monitor_id(active_ids, position.deviceid);
        const std::string* connected = find_monitor_id(pick.connected, position.deviceid);
        // A monitor to be turned on must also be connected; one that is not is passed over. The id
        // copied is the one from the detected list, not the spelling in the config.
        if (position.enabled && on == nullptr && connected != nullptr) {
            changes.push_back(PowerChange{*connected, true});
        } else if (!position.enabled && on != nullptr) {
            changes.push_back(PowerChange{*on, false});
        }
    }
    return changes;
}

PowerOutcome power_outcome(const std::vector<PowerChange>& changes, const Result<void>& switched,
                           const std::vector<std::string>& active_after) {
    PowerOutcome outcome;
    // A refused switch yields one error line, and active_after is not looked at.
    if (!switched) {
        outcome.lines.push_back(log_message(log_text::POWER_FAILED, {switched.error()}));
        outcome.made = false;
        return outcome;
    }
    std::optional<std::string> failure;
    for (const PowerChange& change : changes) {
        const bool active = std::find(active_after.begin(), active_after.end(), change.deviceid) != active_after.end();
        if (active == change.on) {
            outcome.lines.push_back(
                log_message(change.on ? log_text::MONITOR_TURNED_ON : log_text::MONITOR_TURNED_OFF, {change.deviceid}));
        } else if (!failure) {
            // Only the first failure is kept, but the loop goes on so that later changes that did
            // take still get their lines.
            failure = fill(change.on ? log_text::STILL_OFF : log_text::STILL_ON, {change.deviceid});
        }
    }
    if (failure) {
        outcome.lines.push_back(log_message(log_text::POWER_FAILED, {*failure}));
        outcome.made = false;
    }
    return outcome;
}

}  // namespace veyra
