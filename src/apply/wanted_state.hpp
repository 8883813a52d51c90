#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apply/apply_rules.hpp"
#include "apply/layout_choice.hpp"
#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// The entries of the detected monitors that the configuration does not know yet, appended to it
// with both flags 1 and the size detected (a monitor on two paths once). A stored entry is never
// changed. Gives the entries appended, in the order appended.
std::vector<MonitorConfig> merge_new_monitors(Config& config, const std::vector<MonitorState>& detected);

// The topology switch to make: the stored mode's text and its flags.
struct TopologyStep {
    std::string mode;
    std::uint32_t flags = 0;

    friend bool operator==(const TopologyStep&, const TopologyStep&) = default;
};

// The switch, when the [config] flags let the trigger through.
std::optional<TopologyStep> topology_step(const GlobalConfig& global, ApplyTrigger trigger);

// The layout of the active monitors fails a check before the change: why.
struct LayoutRefused {
    std::string why;

    friend bool operator==(const LayoutRefused&, const LayoutRefused&) = default;
};

// No stored layout has this set of monitors.
struct NoLayoutFits {
    std::size_t monitors = 0;

    friend bool operator==(const NoLayoutFits&, const NoLayoutFits&) = default;
};

// What the apply does about the arrangement: nothing (no layouts, the clone topology, a desktop
// whose monitors share a source, or a trigger the layout's flags keep out), set the target, or
// say after the modes' lines why there is none to set.
using LayoutStep = std::variant<std::monostate, LayoutTarget, LayoutRefused, NoLayoutFits>;

// The settings of a monitor set beside its mode: its id as detected, and the entry's `scale` (in
// percent) and `hdr` where it has them.
struct WantedSettings {
    std::string deviceid;
    std::optional<std::uint16_t> scale{};
    std::optional<bool> hdr{};

    friend bool operator==(const WantedSettings&, const WantedSettings&) = default;
};

// What an apply sets once the topology stands.
struct WantedState {
    // Per active monitor whose entry lets the trigger through, in path order (a monitor on two
    // paths twice): its id as detected and the entry's mode.
    std::vector<WantedMode> modes;
    LayoutStep layout{};
    // Per such monitor whose entry has `scale` or `hdr`, in path order (a monitor on two paths
    // once): the settings set after the modes and the arrangement, the scaling first.
    std::vector<WantedSettings> settings{};

    friend bool operator==(const WantedState&, const WantedState&) = default;
};

// The modes, the arrangement and the settings for the active monitors. A layout belongs to the
// extended desktop: with mode "clone", or when two active paths show one source whatever the mode
// says, there is none. The picked layout is checked at the sizes the monitors will run at (the
// wanted mode's, else the current one); without one, the line counts the connected monitors.
WantedState wanted_state(const Config& config, const DisplayState& active, ApplyTrigger trigger,
                         const LayoutPick& pick);

}  // namespace veyra
