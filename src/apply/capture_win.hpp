#pragma once

#include <string>

#include "config/config_file.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Takes the layout that stands now into stored.config and saves it: one query of the active
// paths (its failure is logged and nothing is saved), then each active monitor's entry, the
// topology and the layout as take_current_displays makes them, one save, and after a
// successful save the line that says how many monitors were taken. Nothing is applied: the
// layout already stands.
void save_current_layout(StoredConfig& stored, const std::string& config_path, DisplayApi& api);

}  // namespace veyra
