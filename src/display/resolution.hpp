#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_api.hpp"

namespace veyra {

// One monitor whose resolution is to be set: its id as detected, and the configured size.
struct ResolutionTarget {
    std::string deviceid;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sets every target's size (with centred scaling) in one joint SetDisplayConfig change; when
// that cannot be made or fails, each target without success goes through the per-monitor
// route, and so does each target that the configuration read back after a successful joint
// change shows at another size. After any per-monitor change the sizes are read back once more,
// and a target that does not run at its size then is reported so instead of as set. Logs
// exactly one result line per target, in target order.
void apply_resolutions(DisplayApi& api, const std::vector<ResolutionTarget>& targets);

}  // namespace veyra
