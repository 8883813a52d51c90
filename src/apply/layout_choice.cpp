/*
 * Decides which configured layout applies to the connected monitors by comparing sets of device
 * ids. pick_layout asks layout_in_force, which keeps a choice that still holds or falls back on
 * the first fitting layout, and stores the resulting index with the ids. layout_to_set later turns
 * that index back into a layout, so it needs the config the pick was made from. The caller's
 * choice is the one piece of state carried between calls, and layout_in_force may clear it.
 */
#include "apply/layout_choice.hpp"

#include <algorithm>
#include <utility>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

bool holds_id(const std::vector<std::string>& ids, const std::string& id) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& other) { return same_device_id(other, id); });
}

std::vector<std::string> position_ids(const LayoutConfig& layout) {
    std::vector<std::string> ids;
    for (const LayoutPosition& position : layout.positions) {
        ids.push_back(position.deviceid);
    }
    return ids;
}

}  // namespace

std::string shown_layout_name(const std::vector<LayoutConfig>& layouts, std::size_t index) {
    const std::optional<std::string>& name = layouts.at(index).name;
    // Index 0 without a name shows as "Anordnung 1". An index past the end makes at() above throw.
    return name ? *name : "Anordnung " + decimal_text(index + 1);
}

std::optional<std::size_t> layout_named(const std::vector<LayoutConfig>& layouts, std::string_view name) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i].name && same_device_id(*layouts[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> layout_shown_as(const std::vector<LayoutConfig>& layouts, std::string_view shown) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // Generated names match too: an unnamed layout at index 1 is found as "Anordnung 2",
        // unless an earlier layout is shown by the same text.
        if (same_device_id(shown_layout_name(layouts, i), shown)) {
            return i;
        }
    }
    return std::nullopt;
}

bool turns_a_monitor_off(const std::vector<LayoutConfig>& layouts) {
    return std::any_of(layouts.begin(), layouts.end(), [](const LayoutConfig& layout) {
        return std::any_of(layout.positions.begin(), layout.positions.end(),
                           [](const LayoutPosition& position) { return !position.enabled; });
    });
}

bool same_monitor_set(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Both directions are needed: {A} lies within {A, B}, yet B has no partner the other way.
    // Repeated ids make no difference.
    return std::all_of(a.begin(), a.end(), [&](const std::string& id) { return holds_id(b, id); }) &&
           std::all_of(b.begin(), b.end(), [&](const std::string& id) { return holds_id(a, id); });
}

bool layout_fits(const LayoutConfig& layout, const std::vector<std::string>& connected) {
    // Two empty lists count as the same set, so without the first test a layout with no positions
    // would fit when nothing is connected.
    return !connected.empty() && same_monitor_set(position_ids(layout), connected);
}

std::vector<std::size_t> fitting_layouts(const std::vector<LayoutConfig>& layouts,
                                         const std::vector<std::string>& connected) {
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (layout_fits(layouts[i], connected)) {
            fitting.push_back(i);
        }
    }
    return fitting;
}

std::optional<std::size_t> layout_in_force(const std::vector<LayoutConfig>& layouts,
                                           const std::vector<std::string>& connected,
                                           std::optional<LayoutChoice>& choice) {
    if (choice) {
        const std::optional<std::size_t> chosen = layout_shown_as(layouts, choice->shown);
        // The name alone does not decide: the layout now shown by it may list other monitors than
        // the choice was made for.
        if (chosen && same_monitor_set(choice->connected, connected) && layout_fits(layouts[*chosen], connected)) {
            return chosen;
        }
        choice.reset();
    }
    const std::vector<std::size_t> fitting = fitting_layouts(layouts, connected);
    if (fitting.empty()) {
        return std::nullopt;
    }
    return fitting.front();
}

LayoutPick pick_layout(const Config& config, std::vector<std::string> connected, std::optional<LayoutChoice>& choice) {
    const std::optional<std::size_t> index = layout_in_force(config.layouts, connected, choice);
    return LayoutPick{index, std::move(connected)};
}

const LayoutConfig* layout_to_set(const Config& config, const LayoutPick& pick, const DisplayState& active,
                                  ApplyTrigger trigger) {
    if (config.config.mode == "clone" || active.clone || !pick.index || *pick.index >= config.layouts.size()) {
        return nullptr;
    }
    const LayoutConfig& layout = config.layouts[*pick.index];
    // The pointer leads into config.layouts, so it holds only while that vector stays alive and
    // unchanged.
    return trigger_allows(trigger, layout.setonstart, layout.setonchange) ? &layout : nullptr;
}

}  // namespace veyra
