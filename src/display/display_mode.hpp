#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veyra {

// A monitor's mode as configured or as read back: the desktop's size and, where they are
// enforced, the refresh rate and the rotation.
struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint32_t> refresh{};   // whole hertz
    std::optional<std::uint16_t> rotation{};  // degrees: 0, 90, 180 or 270
};

// How the log names a mode: "{w}x{h}", then " @ {hz} Hz" with a refresh rate, then ", {deg}°"
// with a rotation; so a mode with neither reads as a plain size.
std::string mode_text(const DisplayMode& mode);

// A rate as Windows gives it (numerator / denominator hertz) to the nearest whole hertz, so that
// 60000/1001 (59.94 Hz) counts as 60; nothing for a denominator of 0, which names no rate.
std::optional<std::uint32_t> nearest_whole_hertz(std::uint32_t numerator, std::uint32_t denominator);

}  // namespace veyra
