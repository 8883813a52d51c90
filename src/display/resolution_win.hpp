#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/apply_rules.hpp"
#include "display/display_api_win.hpp"
#include "display/display_mode.hpp"

namespace veyra {

// One monitor whose resolution is to be set: its id as detected, and the configured size, with
// the refresh rate and rotation when the entry sets them.
struct ResolutionTarget {
    std::string deviceid;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint16_t> refresh{};   // whole hertz
    std::optional<std::uint16_t> rotation{};  // degrees

    DisplayMode mode() const { return DisplayMode{width, height, refresh, rotation}; }
};

// A path's rotation in degrees; nothing for a value that names none of the four.
std::optional<std::uint16_t> degrees_of(DISPLAYCONFIG_ROTATION rotation);

// Sets every target's size (with centred scaling), and its refresh rate and rotation where
// configured, in one joint SetDisplayConfig change; when that cannot be made or fails, each
// target without success goes through the per-monitor route, and so does each target that the
// configuration read back after a successful joint change shows at another mode. After any
// per-monitor change the modes are read back once more, and a target that does not run at its
// mode then is reported so instead of as set. Logs exactly one result line per target, in
// target order.
// With a layout, its positions go into the same joint change, are read back with the modes,
// and take the per-monitor route (staged, then committed at once) when the joint change failed
// or left a monitor elsewhere; one line for the layout follows the targets' lines.
void apply_resolutions(DisplayApi& api, const std::vector<ResolutionTarget>& targets,
                       const std::optional<LayoutTarget>& layout = std::nullopt);

}  // namespace veyra
