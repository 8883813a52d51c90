/*
 * Holds the decisions behind applying a configuration, computed from their arguments alone with no
 * call to Windows. For a layout, find_layout first picks the one that fits the active monitors,
 * then place_layout turns it into coordinates relative to its primary. Device ids are compared
 * through same_device_id throughout, while results carry the spelling of the active list.
 */
#include "display/apply_rules.hpp"

#include <algorithm>
#include <limits>

#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// These equal the SDC_ values of the Windows SDK, whose header is not included here.
constexpr std::uint32_t SDC_APPLY_FLAG = 0x80;
constexpr std::uint32_t SDC_TOPOLOGY_CLONE_FLAG = 0x02;
constexpr std::uint32_t SDC_TOPOLOGY_EXTEND_FLAG = 0x04;

}  // namespace

const char* trigger_display_text(ApplyTrigger trigger) {
    switch (trigger) {
        case ApplyTrigger::Start:
            return "Start";
        case ApplyTrigger::Change:
            return "Änderung";
        case ApplyTrigger::Manual:
            return "manuell";
    }
    return "";
}

const MonitorConfig* find_monitor_config(const std::vector<MonitorConfig>& monitors, std::string_view deviceid) {
    const auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorConfig& entry) {
        return same_device_id(entry.deviceid, deviceid);
    });
    // The pointer leads into the caller's vector and is valid only until that vector changes.
    return found == monitors.end() ? nullptr : &*found;
}

bool trigger_allows(ApplyTrigger trigger, std::uint8_t setonstart, std::uint8_t setonchange) {
    switch (trigger) {
        case ApplyTrigger::Start:
            return setonstart == 1;
        case ApplyTrigger::Change:
            return setonchange == 1;
        case ApplyTrigger::Manual:
            return true;
    }
    // Reached only by a value outside the enumerators, which is refused.
    return false;
}

namespace {

const LayoutPosition* find_position(const std::vector<LayoutPosition>& positions, std::string_view deviceid) {
    const auto found = std::find_if(positions.begin(), positions.end(),
                                    [&](const LayoutPosition& p) { return same_device_id(p.deviceid, deviceid); });
    return found == positions.end() ? nullptr : &*found;
}

// The match must hold in both directions, in any order: with A and B active, positions for A, B
// and C fail the first test and positions for A alone fail the second. An empty active list is
// refused first, because all_of over nothing is true and would accept a layout without positions.
bool belongs_to(const LayoutConfig& layout, const std::vector<std::string>& active) {
    const auto is_active = [&](const LayoutPosition& p) {
        return std::any_of(active.begin(), active.end(), [&](const std::string& id) { return same_device_id(id, p.deviceid); });
    };
    return !active.empty() && std::all_of(layout.positions.begin(), layout.positions.end(), is_active) &&
           std::all_of(active.begin(), active.end(),
                       [&](const std::string& id) { return find_position(layout.positions, id) != nullptr; });
}

}  // namespace

const LayoutConfig* find_layout(const std::vector<LayoutConfig>& layouts, const std::vector<std::string>& active) {
    const auto found = std::find_if(layouts.begin(), layouts.end(),
                                    [&](const LayoutConfig& layout) { return belongs_to(layout, active); });
    return found == layouts.end() ? nullptr : &*found;
}

// Windows expects the primary monitor at 0,0, so its position is subtracted from each: a primary
// at 1920,0 beside a monitor at 0,0 gives 0,0 and -1920,0.
Result<LayoutTarget> place_layout(const LayoutConfig& layout, const std::vector<std::string>& active) {
    // The reader lets no layout through whose primary is not among its positions.
    const LayoutPosition* primary = find_position(layout.positions, layout.primary);
    LayoutTarget target;
    for (const std::string& id : active) {
        const LayoutPosition* position = find_position(layout.positions, id);
        if (position == nullptr || primary == nullptr) {
            continue;  // not a layout of these monitors: find_layout chose it
        }
        // In 64 bits: the difference of two 32-bit coordinates may not fit in 32.
        const std::int64_t x = std::int64_t{position->x} - primary->x;
        const std::int64_t y = std::int64_t{position->y} - primary->y;
        constexpr std::int64_t LOW = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t HIGH = std::numeric_limits<std::int32_t>::max();
        // For example, 2147483647 minus -1 is 2147483648, one above HIGH; one such monitor rejects
        // the whole layout.
        if (x < LOW || x > HIGH || y < LOW || y > HIGH) {
            return Error{fill(log_text::POSITION_OUT_OF_RANGE, {id})};
        }
        // Both pointers lead into layout.positions, so equal addresses mean the same entry.
        if (position == primary && target.primary.empty()) {
            target.primary = id;
        }
        target.positions.push_back(PlacedMonitor{id, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    return target;
}

std::uint32_t topology_flags(std::string_view mode) {
    // Clone gives 0x82; any other text, even "Clone" or an empty one, gives 0x84.
    return SDC_APPLY_FLAG | (mode == "clone" ? SDC_TOPOLOGY_CLONE_FLAG : SDC_TOPOLOGY_EXTEND_FLAG);
}

}  // namespace veyra
