#pragma once

#include <optional>
#include <string>

#include "apply/layout_choice.hpp"

#include "config/config_file.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Takes the layout that stands now into stored.config and saves it: one query of the active
// paths (its failure is logged and nothing is saved), when a layout turns a monitor off one of
// every path for the monitors connected but off, then each active monitor's entry, the topology
// and the layout in force (with the choice) as take_current_displays makes them, one save, and
// after a successful save the line that says how many monitors were taken. Nothing is applied:
// the layout already stands.
void save_current_layout(StoredConfig& stored, const std::string& config_path, DisplayApi& api,
                         const std::optional<LayoutChoice>& choice = std::nullopt);

}  // namespace veyra
