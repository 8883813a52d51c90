/*
 * Decides, without calling Windows, which stored entries and settings a trigger may use and where
 * a layout's monitors go. Ids are compared with same_device_id, and a lookup returns the first
 * match, so a later duplicate has no effect. place_layout turns stored positions into a target
 * whose main monitor stands at (0, 0), then has check_arrangement judge the desktops; an error
 * from there replaces the target. Nothing here logs: failures go back to the caller as Result
 * errors with their text filled in.
 */
#include "apply/apply_rules.hpp"

#include <algorithm>
#include <limits>

#include "logging/log_messages.hpp"

namespace veyra {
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

// The pointer goes into the caller's vector, so it is good only until that vector grows or is
// destroyed.
const MonitorConfig* find_monitor_config(const std::vector<MonitorConfig>& monitors, std::string_view deviceid) {
    const auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorConfig& entry) {
        return same_device_id(entry.deviceid, deviceid);
    });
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
    return false;
}

namespace {

const LayoutPosition* find_position(const std::vector<LayoutPosition>& positions, std::string_view deviceid) {
    const auto found = std::find_if(positions.begin(), positions.end(),
                                    [&](const LayoutPosition& p) { return same_device_id(p.deviceid, deviceid); });
    return found == positions.end() ? nullptr : &*found;
}

// How far two spans [start, start + length) share an axis: more than 0 is a stretch in common, 0
// a point where they meet, less than 0 a gap.
std::int64_t shared_extent(std::int32_t a_start, std::uint32_t a_length, std::int32_t b_start, std::uint32_t b_length) {
    // The earlier end minus the later start, in 64 bits because a start plus a length may not fit
    // in 32. Spans 0 to 1920 and 1920 to 3840 give 1920 - 1920 = 0, a contact; with the second
    // starting at 1900 it is 20, an overlap, and at 2000 it is -80, a gap.
    return std::min(std::int64_t{a_start} + a_length, std::int64_t{b_start} + b_length) -
           std::max(std::int64_t{a_start}, std::int64_t{b_start});
}

bool overlap(const DesktopRect& a, const DesktopRect& b) {
    return shared_extent(a.x, a.width, b.x, b.width) > 0 && shared_extent(a.y, a.height, b.y, b.height) > 0;
}

// An edge or a corner in common, or more.
bool touch(const DesktopRect& a, const DesktopRect& b) {
    return shared_extent(a.x, a.width, b.x, b.width) >= 0 && shared_extent(a.y, a.height, b.y, b.height) >= 0;
}

}  // namespace

Result<void> check_arrangement(const std::vector<DesktopRect>& desktops) {
    const std::size_t count = desktops.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (overlap(desktops[i], desktops[j])) {
                return Error{fill(log_text::LAYOUT_OVERLAP, {desktops[i].deviceid, desktops[j].deviceid})};
            }
        }
    }
    // A lone desktop has no neighbour and would fail the next loop, and with none at all
    // reached[0] below would not exist.
    if (count < 2) {
        return {};
    }
    for (std::size_t i = 0; i < count; ++i) {
        bool touches_another = false;
        for (std::size_t j = 0; j < count && !touches_another; ++j) {
            touches_another = j != i && touch(desktops[i], desktops[j]);
        }
        if (!touches_another) {
            return Error{fill(log_text::LAYOUT_DETACHED, {desktops[i].deviceid})};
        }
    }
    // A search through contacts from the first desktop finds what the loop above lets pass: with A
    // touching B and C touching D but a gap between the pairs, each has a neighbour, yet only A
    // and B are reached, and the error names A and C.
    std::vector<bool> reached(count, false);
    std::vector<std::size_t> next = {0};
    reached[0] = true;
    while (!next.empty()) {
        const std::size_t from = next.back();
        next.pop_back();
        for (std::size_t to = 0; to < count; ++to) {
            if (!reached[to] && touch(desktops[from], desktops[to])) {
                // Marked before it is queued, so each desktop enters next at most once and the
                // search ends.
                reached[to] = true;
                next.push_back(to);
            }
        }
    }
    for (std::size_t i = 1; i < count; ++i) {
        if (!reached[i]) {
            return Error{fill(log_text::LAYOUT_SPLIT, {desktops[0].deviceid, desktops[i].deviceid})};
        }
    }
    return {};
}

Result<LayoutTarget> place_layout(const LayoutConfig& layout, const std::vector<MonitorSize>& active) {
    // The reader lets no layout through whose primary is not among its positions.
    const LayoutPosition* primary = find_position(layout.positions, layout.primary);
    LayoutTarget target;
    for (const MonitorSize& monitor : active) {
        const std::string& id = monitor.deviceid;
        const LayoutPosition* position = find_position(layout.positions, id);
        if (position == nullptr || primary == nullptr) {
            continue;  // not a layout of these monitors: pick_layout chose it
        }
        // In 64 bits: the difference of two 32-bit coordinates may not fit in 32.
        const std::int64_t x = std::int64_t{position->x} - primary->x;
        const std::int64_t y = std::int64_t{position->y} - primary->y;
        constexpr std::int64_t LOW = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t HIGH = std::numeric_limits<std::int32_t>::max();
        if (x < LOW || x > HIGH || y < LOW || y > HIGH) {
            return Error{fill(log_text::POSITION_OUT_OF_RANGE, {id})};
        }
        // Both pointers come from find_position on the same vector, so equal addresses mean the
        // same entry. The empty check keeps the first active monitor as primary if two match it.
        if (position == primary && target.primary.empty()) {
            target.primary = id;
        }
        // With the primary stored at (1920, 0), a monitor stored at (0, 0) ends up here as (-1920,
        // 0).
        target.positions.push_back(LayoutPosition{id, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    // Windows moves the monitors its own way when they overlap or leave a gap.
    std::vector<DesktopRect> desktops;
    // The stored, unmoved positions serve here, since shifting all by the same amount changes
    // neither overlap nor contact. Positions whose monitor is not active are left out.
    for (const LayoutPosition& position : layout.positions) {
        const auto monitor = std::find_if(active.begin(), active.end(), [&](const MonitorSize& m) {
            return same_device_id(m.deviceid, position.deviceid);
        });
        const bool placed = std::any_of(desktops.begin(), desktops.end(), [&](const DesktopRect& d) {
            return same_device_id(d.deviceid, position.deviceid);
        });
        if (monitor != active.end() && !placed) {
            desktops.push_back(DesktopRect{monitor->deviceid, position.x, position.y, monitor->width, monitor->height});
        }
    }
    if (Result<void> sound = check_arrangement(desktops); !sound) {
        return Error{sound.error()};
    }
    return target;
}

std::uint32_t topology_flags(std::string_view mode) {
    return mode == "clone" ? TOPOLOGY_CLONE_FLAGS : TOPOLOGY_EXTEND_FLAGS;
}

}  // namespace veyra
