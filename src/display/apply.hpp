#pragma once

#include <string>

#include "config/config.hpp"

namespace veyra {

// Why the configuration is applied; the display text goes into the log.
enum class ApplyTrigger { Start = 0, Change = 1, Manual = 2 };

const char* trigger_display_text(ApplyTrigger trigger);

// Brings the displays in line with config; may append newly seen monitors to it and save it.
void apply_config(Config& config, const std::string& config_path, ApplyTrigger trigger);

}  // namespace veyra
