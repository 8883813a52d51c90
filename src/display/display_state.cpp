#include "display/display_state.hpp"

namespace veyra {

std::string mode_text(const DisplayMode& mode) {
    std::string text = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    if (mode.refresh) {
        text += " @ " + std::to_string(*mode.refresh) + " Hz";
    }
    if (mode.rotation) {
        text += ", " + std::to_string(*mode.rotation) + "°";
    }
    return text;
}

std::optional<std::uint32_t> nearest_whole_hertz(std::uint32_t numerator, std::uint32_t denominator) {
    if (denominator == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>((std::uint64_t{numerator} + denominator / 2) / denominator);
}

}  // namespace veyra
