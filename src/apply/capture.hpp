#pragma once

#include <string>

#include "config/config.hpp"
#include "display/display_api.hpp"

namespace veyra {

// Takes the layout that stands now into config and saves it: one query of the active paths
// (its failure is logged and nothing is saved), then each active monitor's entry and the
// topology as take_current_displays makes them, one save, and the line that says how many
// monitors were taken. Nothing is applied: the layout already stands.
void save_current_layout(Config& config, const std::string& config_path, DisplayApi& api);

}  // namespace veyra
