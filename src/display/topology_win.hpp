#pragma once

#include <cstdint>
#include <string>

#include "display/display_api_win.hpp"

namespace veyra {

// Switches the topology with the given SetDisplayConfig flags, and logs the outcome in one line
// that names the stored mode text.
void apply_topology(DisplayApi& api, const std::string& mode, std::uint32_t flags);

}  // namespace veyra
