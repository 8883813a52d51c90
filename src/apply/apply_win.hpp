#pragma once

#include <functional>
#include <string>

#include "apply/apply_rules.hpp"
#include "config/config_file.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Waits the given number of milliseconds; tests pass one that returns at once.
using SleepFunction = std::function<void(unsigned milliseconds)>;

// Waits at least the given time on the calling thread.
void sleep_at_least(unsigned milliseconds);

// Brings the displays in line with stored.config, as far as the trigger and the flags allow: the
// monitors detected, new ones appended to it (they stay there even when saving fails) and saved,
// the topology switched, the monitors detected again, and the wanted state set.
void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  const SleepFunction& sleep = sleep_at_least);

}  // namespace veyra
