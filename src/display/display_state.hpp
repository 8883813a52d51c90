#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/layout_position.hpp"

namespace veyra {

// The plain records that the display side reads from Windows and sets there.

// A monitor's mode: the desktop's size (a monitor turned by 90 degrees has its sides swapped) and,
// where they are set or could be read, the refresh rate and the rotation.
struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint32_t> refresh{};   // whole hertz
    std::optional<std::uint16_t> rotation{};  // degrees: 0, 90, 180 or 270

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// How the log names a mode: "{w}x{h}", then " @ {hz} Hz" with a refresh rate, then ", {deg}°"
// with a rotation; so a mode with neither reads as a plain size.
std::string mode_text(const DisplayMode& mode);

// A rate as Windows gives it (numerator / denominator hertz) to the nearest whole hertz, so that
// 60000/1001 (59.94 Hz) counts as 60; nothing for a denominator of 0, which names no rate.
std::optional<std::uint32_t> nearest_whole_hertz(std::uint32_t numerator, std::uint32_t denominator);

// One active monitor as a query shows it. Detection reads the id and the size alone; the other
// parts keep their defaults there, and only a capture reads the scaling and HDR.
struct MonitorState {
    std::string deviceid;  // the key of the monitor's entry in config.toml
    DisplayMode mode;
    std::int32_t x = 0;  // its desktop's top-left corner; the main monitor's is (0, 0)
    std::int32_t y = 0;
    std::optional<std::uint16_t> scale{};  // percent; nothing when it cannot be read or none is stored
    std::optional<bool> hdr{};             // nothing when it cannot be read or the monitor has no HDR

    friend bool operator==(const MonitorState&, const MonitorState&) = default;
};

// The active monitors of one query, in path order, and whether two of the active paths show one
// source (a clone group), whether or not those monitors could be read.
struct DisplayState {
    std::vector<MonitorState> monitors;
    bool clone = false;
};

// A mode to set: the monitor's id as detected, and the mode.
struct WantedMode {
    std::string deviceid;
    DisplayMode mode;

    friend bool operator==(const WantedMode&, const WantedMode&) = default;
};

// The arrangement to set: every active monitor placed, the primary one at (0, 0).
struct LayoutTarget {
    std::string primary;                    // as detected
    std::vector<LayoutPosition> positions;  // ids as detected, in the order of the active monitors

    friend bool operator==(const LayoutTarget&, const LayoutTarget&) = default;
};

}  // namespace veyra
