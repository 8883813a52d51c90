#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/apply_rules.hpp"
#include "config/config.hpp"
#include "display/display_state.hpp"

namespace veyra {

// Which of several layouts of one set of monitors is in force, and the names they go by.

// How the menu and the log show a layout: its name, else "Anordnung {n}" with its number among
// all layouts of the file (from 1).
std::string shown_layout_name(const std::vector<LayoutConfig>& layouts, std::size_t index);

// The layout whose name equals the given one, compared as device ids are; a layout without a name
// has none.
std::optional<std::size_t> layout_named(const std::vector<LayoutConfig>& layouts, std::string_view name);

// The first layout that the menu shows under this text (shown_layout_name, compared the same way).
std::optional<std::size_t> layout_shown_as(const std::vector<LayoutConfig>& layouts, std::string_view shown);

// Whether a layout turns any monitor off. Only then does veyra ask Windows for the monitors that
// are connected but off: for a file without one, the connected monitors are the active ones, so
// that such a file costs no display call more.
bool turns_a_monitor_off(const std::vector<LayoutConfig>& layouts);

// Whether two lists of ids hold the same set (compared as device ids are, order free).
bool same_monitor_set(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Whether the set of the layout's positions (on and off) is the set of the connected monitors.
bool layout_fits(const LayoutConfig& layout, const std::vector<std::string>& connected);

// The layouts that fit the connected monitors, in file order.
std::vector<std::size_t> fitting_layouts(const std::vector<LayoutConfig>& layouts,
                                         const std::vector<std::string>& connected);

// A layout chosen in the tray or with --layout: the name it is shown by, and the set of connected
// monitors it was chosen for.
struct LayoutChoice {
    std::string shown;
    std::vector<std::string> connected;

    friend bool operator==(const LayoutChoice&, const LayoutChoice&) = default;
};

// The layout in force for the connected monitors: the chosen one while the set is the one it was
// chosen for and it fits, else the first that fits; nothing when none does. A choice that does
// not hold for these monitors is forgotten, so that it does not come back with its set.
std::optional<std::size_t> layout_in_force(const std::vector<LayoutConfig>& layouts,
                                           const std::vector<std::string>& connected,
                                           std::optional<LayoutChoice>& choice);

// Which layout an apply uses: the one in force for the connected monitors (nothing when none
// fits them), the ids of those monitors as Windows names them, and whether the layout may still
// be set (not after its monitors could not be turned on and off).
struct LayoutPick {
    std::optional<std::size_t> index;
    std::vector<std::string> connected;
    bool usable = true;
};

// The layout in force for the connected monitors (see layout_in_force).
LayoutPick pick_layout(const Config& config, std::vector<std::string> connected, std::optional<LayoutChoice>& choice);

// The picked layout when this run sets it; nullptr without one, with mode "clone", on a desktop
// whose active monitors share a source, and for a trigger that the layout's flags keep out.
const LayoutConfig* layout_to_set(const Config& config, const LayoutPick& pick, const DisplayState& active,
                                  ApplyTrigger trigger);

}  // namespace veyra
