/*
 * Formats a display mode as log text and rounds a fractional refresh rate to whole hertz, from the
 * arguments alone.
 */
#include "display/display_state.hpp"

#include "common/text_convert.hpp"

namespace veyra {

std::string mode_text(const DisplayMode& mode) {
    std::string text = decimal_text(mode.width) + "x" + decimal_text(mode.height);
    if (mode.refresh) {
        text += " @ " + decimal_text(*mode.refresh) + " Hz";
    }
    if (mode.rotation) {
        text += ", " + decimal_text(*mode.rotation) + "°";
    }
    return text;
}

std::optional<std::uint32_t> nearest_whole_hertz(std::uint32_t numerator, std::uint32_t denominator) {
    if (denominator == 0) {
        return std::nullopt;
    }
    // Adding half the denominator rounds to nearest: (60000 + 500) / 1001 gives 60, where plain
    // division gives 59. The sum is 64-bit so that it cannot overflow.
    return static_cast<std::uint32_t>((std::uint64_t{numerator} + denominator / 2) / denominator);
}

}  // namespace veyra
