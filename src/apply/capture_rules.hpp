#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace veyra {

// One active monitor as the display configuration stands now.
struct CurrentMonitor {
    std::string deviceid;
    std::uint32_t width = 0;  // its desktop's size
    std::uint32_t height = 0;
};

// The display configuration as it stands now, from one query.
struct CurrentDisplays {
    bool clone = false;  // two active monitors share a source
    std::vector<CurrentMonitor> monitors;  // path order
};

// Takes the current displays into the configuration: each monitor's entry (the first that
// find_monitor_config finds, or a new one at the end, with both flags 1) gets the current size
// and keeps its flags; mode becomes the current topology. Gives the number of monitors taken.
std::size_t take_current_displays(Config& config, const CurrentDisplays& current);

}  // namespace veyra
