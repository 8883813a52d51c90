#pragma once

#include <string>

#include "display/display_api_win.hpp"

namespace veyra {

// Switches between the extended and the clone topology, as the stored mode text says, and
// logs the outcome in one line.
void apply_topology(DisplayApi& api, const std::string& mode);

}  // namespace veyra
