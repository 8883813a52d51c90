#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// Why the configuration is applied; the display text goes into the log.
enum class ApplyTrigger { Start = 0, Change = 1, Manual = 2 };

const char* trigger_display_text(ApplyTrigger trigger);

// The first entry whose id has the same length and equals the given one with ASCII letters
// compared case-insensitively (every other byte must be identical); nullptr when none does.
const MonitorConfig* find_monitor_config(const std::vector<MonitorConfig>& monitors, std::string_view deviceid);

// Whether a setting allows acting on this trigger: the flag for Start or Change must be
// exactly 1, and Manual ignores the flags.
bool trigger_allows(ApplyTrigger trigger, std::uint8_t setonstart, std::uint8_t setonchange);

// A monitor's desktop in an arrangement: its id as detected, its top-left corner, and its size as
// it will run (a desktop's size, so a monitor turned by 90 degrees has its sides swapped already).
struct DesktopRect {
    std::string deviceid;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Whether Windows takes the desktops as one arrangement: no two overlap (an area in common), and
// through contacts (an edge or a corner in common) every one reaches every other. Otherwise an
// error naming, in the given order, the first pair that overlaps; else the first desktop that
// touches no other; else the first desktop and the first one it does not reach.
Result<void> check_arrangement(const std::vector<DesktopRect>& desktops);

// An active monitor: its id as detected and the size its desktop will have.
struct MonitorSize {
    std::string deviceid;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The layout's positions for the active monitors (the first position of each id), all moved by
// the same amount so that the primary one stands at (0, 0). An error when a moved position
// would leave the signed 32-bit range, or when the desktops at those positions and sizes fail
// check_arrangement (taken in the order of the layout's positions).
Result<LayoutTarget> place_layout(const LayoutConfig& layout, const std::vector<MonitorSize>& active);

// The SetDisplayConfig flags of the topology switch, written out here so that the rule below
// needs no Win32; a _win file checks them against the SDC_* names.
inline constexpr std::uint32_t TOPOLOGY_CLONE_FLAGS = 0x82;   // SDC_APPLY | SDC_TOPOLOGY_CLONE
inline constexpr std::uint32_t TOPOLOGY_EXTEND_FLAGS = 0x84;  // SDC_APPLY | SDC_TOPOLOGY_EXTEND

// SetDisplayConfig flags for the stored mode: clone only for exactly "clone".
std::uint32_t topology_flags(std::string_view mode);

}  // namespace veyra
