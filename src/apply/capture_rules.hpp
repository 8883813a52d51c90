#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace veyra {

// One active monitor as the display configuration stands now.
struct CurrentMonitor {
    std::string deviceid;
    std::uint32_t width = 0;  // its desktop's size
    std::uint32_t height = 0;
    std::optional<std::uint32_t> refresh{};   // whole hertz; nothing when the path names no rate
    std::optional<std::uint16_t> rotation{};  // degrees; nothing when the path names none of the four
    std::int32_t x = 0;  // its desktop's top-left corner; the main monitor's is (0, 0)
    std::int32_t y = 0;
    std::optional<std::uint16_t> scale{};  // percent; nothing when it cannot be read or none is stored
    std::optional<bool> hdr{};             // nothing when it cannot be read or the monitor has no HDR
};

// The display configuration as it stands now, from one query.
struct CurrentDisplays {
    bool clone = false;  // two active monitors share a source
    std::vector<CurrentMonitor> monitors;  // path order
};

// Takes the current displays into the configuration: each monitor's entry (the first that
// find_monitor_config finds, or a new one at the end, with both flags 1) gets the current size,
// refresh rate and rotation, scaling and HDR state and keeps its flags (a rate outside what the
// file can hold, or one the path does not name, and a scaling or HDR state not known, leave the
// entry's as it was); mode becomes the current topology. In
// extend, the layout of this set of monitors (the first, as the apply finds it) gets the current
// positions (of a monitor met twice, the first) and main monitor and keeps its flags, or a new
// one is appended; with no monitor at (0, 0) there is no main one to name, and the layouts stay
// as they are. With no monitor at all, nothing changes. Gives the number of monitors taken.
std::size_t take_current_displays(Config& config, const CurrentDisplays& current);

}  // namespace veyra
