#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apply/apply_rules.hpp"
#include "apply/layout_choice.hpp"
#include "config/config_file.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Waits the given number of milliseconds; tests pass one that returns at once.
using SleepFunction = std::function<void(unsigned milliseconds)>;

// Waits at least the given time on the calling thread.
void sleep_at_least(unsigned milliseconds);

// Brings the displays in line with stored.config, as far as the trigger and the flags allow: the
// monitors detected, new ones appended to it (they stay there even when saving fails) and saved,
// the topology switched, the monitors detected again; the layout in force for the connected
// monitors (the chosen one, which is forgotten once it does not hold for them) turns monitors on
// and off where it wants, and the monitors are read again; then the wanted state is set.
void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  std::optional<LayoutChoice>& choice, const SleepFunction& sleep = sleep_at_least);

// The same with no layout chosen.
void apply_config(StoredConfig& stored, const std::string& config_path, ApplyTrigger trigger, DisplayApi& api,
                  const SleepFunction& sleep = sleep_at_least);

// The connected monitors' ids as an apply fits layouts to them: the active ones as detected when no
// layout turns a monitor off, else every monitor Windows reports available. Nothing when the
// query fails (logged).
std::optional<std::vector<std::string>> connected_monitor_ids(DisplayApi& api, const Config& config);

// How a layout to choose is named: by its name (--layout), or by the name the menu shows.
enum class LayoutLookup { ByName, ByShownName };

// The layout of that name as the one chosen for the connected monitors. Nothing when no layout
// has the name, when it does not fit the connected monitors (each with its line) or when they
// cannot be read (the query logs why).
std::optional<LayoutChoice> choose_layout(DisplayApi& api, const Config& config, const std::string& name,
                                          LayoutLookup lookup);

}  // namespace veyra
