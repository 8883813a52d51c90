#pragma once

#include <cstddef>

#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// Takes the current displays into the configuration: each monitor's entry (the first that
// find_monitor_config finds, or a new one at the end, with both flags 1) gets the current size,
// refresh rate and rotation, scaling and HDR state and keeps its flags (a rate outside what the
// file can hold, or one the path does not name, and a scaling or HDR state not known, leave the
// entry's as it was); mode becomes the current topology. In
// extend, the layout of this set of monitors (the first, as the apply finds it) gets the current
// positions (of a monitor met twice, the first) and main monitor and keeps its flags, or a new
// one is appended; with no monitor at (0, 0) there is no main one to name, and the layouts stay
// as they are. With no monitor at all, nothing changes. Gives the number of monitors taken.
std::size_t take_current_displays(Config& config, const DisplayState& current);

}  // namespace veyra
