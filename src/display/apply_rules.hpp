#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "config/config.hpp"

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

// SetDisplayConfig flags for the stored mode: clone only for exactly "clone".
std::uint32_t topology_flags(std::string_view mode);

}  // namespace veyra
