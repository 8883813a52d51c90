#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "apply/layout_choice.hpp"
#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// Takes the current displays into the configuration: each monitor's entry (the first that
// find_monitor_config finds, or a new one at the end, with both flags 1) gets the current size,
// refresh rate and rotation, scaling and HDR state and keeps its flags (a rate outside what the
// file can hold, or one the path does not name, and a scaling or HDR state not known, leave the
// entry's as it was); mode becomes the current topology. In extend, the layout in force for the
// connected monitors (the active ones and `off`, the ones connected but off; as layout_in_force
// finds it with the choice) gets the current positions (of a monitor met twice, the first), the
// monitors that are off with enabled = 0, and the main monitor, and keeps its name, flags and
// place, or a new one without a name is appended; with no monitor at (0, 0) there is no main one
// to name, and the layouts stay as they are. With no active monitor at all, nothing changes.
// Gives the number of monitors taken.
std::size_t take_current_displays(Config& config, const DisplayState& current, const std::vector<std::string>& off = {},
                                  std::optional<LayoutChoice> choice = std::nullopt);

}  // namespace veyra
