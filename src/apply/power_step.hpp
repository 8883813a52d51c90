#pragma once

#include <string>
#include <vector>

#include "apply/apply_rules.hpp"
#include "apply/layout_choice.hpp"
#include "common/result.hpp"
#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// A monitor that the layout in force turns on or off: its id as Windows names it.
struct PowerChange {
    std::string deviceid;
    bool on = false;

    friend bool operator==(const PowerChange&, const PowerChange&) = default;
};

// The monitors whose state the picked layout changes, in the order of its positions: one that is
// to be on and is not active is turned on, one that is to be off and is active is turned off.
// None when this run does not set the layout (layout_to_set) or every monitor is as it wants.
std::vector<PowerChange> power_changes(const Config& config, const LayoutPick& pick, const DisplayState& active,
                                       ApplyTrigger trigger);

// What became of the switch, read back from the active monitors' ids: a line for each change that
// took, in order, and the error that names the first that did not (then the layout is not set).
struct PowerOutcome {
    std::vector<std::string> lines;
    bool made = true;
};

// The outcome of a switch that Windows took (or refused, with its error), read back.
PowerOutcome power_outcome(const std::vector<PowerChange>& changes, const Result<void>& switched,
                           const std::vector<std::string>& active_after);

}  // namespace veyra
