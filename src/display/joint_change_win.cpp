/*
 * Edits a snapshot of the active display configuration in memory and hands it back to Windows as
 * one change. prepare_joint_change writes sizes, rates, rotations and positions into the
 * snapshot's own records, and make_joint_change then submits those same records, so it has to run
 * second and on the same snapshot. Nothing on the desktop changes until that call.
 */
#include "display/joint_change_win.hpp"

#include "display/monitors_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The three flags are 0x20, 0x80 and 0x400. SDC_SAVE_TO_DATABASE is not among them, so the call
// does not ask Windows to save the configuration.
constexpr UINT32 JOINT_CHANGE_FLAGS = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;
static_assert(JOINT_CHANGE_FLAGS == 0x4A0);

DISPLAYCONFIG_ROTATION rotation_of(std::uint16_t degrees) {
    switch (degrees) {
        case 90:
            return DISPLAYCONFIG_ROTATION_ROTATE90;
        case 180:
            return DISPLAYCONFIG_ROTATION_ROTATE180;
        case 270:
            return DISPLAYCONFIG_ROTATION_ROTATE270;
        default:
            return DISPLAYCONFIG_ROTATION_IDENTITY;
    }
}

// Both checks come before the first write, so a mode that is refused leaves the snapshot as it
// was.
Result<void> prepare_mode(const std::optional<FoundMonitor>& found, const WantedMode& wanted) {
    if (!found) {
        return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
    }
    if (found->source == nullptr) {
        return Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)};
    }
    found->source->width = wanted.mode.width;
    found->source->height = wanted.mode.height;
    DISPLAYCONFIG_PATH_TARGET_INFO& target = found->path->targetInfo;
    target.scaling = DISPLAYCONFIG_SCALING_CENTERED;
    if (wanted.mode.refresh) {
        // A whole rate becomes a fraction over 1, so 60 is passed as 60/1.
        target.refreshRate = DISPLAYCONFIG_RATIONAL{*wanted.mode.refresh, 1};
        target.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
    }
    if (wanted.mode.rotation) {
        target.rotation = rotation_of(*wanted.mode.rotation);
    }
    return {};
}

Result<void> prepare_positions(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout) {
    // Every monitor's source mode is found before any is written: half a layout would leave a gap.
    std::vector<DISPLAYCONFIG_SOURCE_MODE*> sources;
    // The pointers are gathered in the order of layout.positions, so index i below means the same
    // monitor in both lists. They point into snapshot.modes and hold only while that vector is not
    // resized.
    for (const LayoutPosition& position : layout.positions) {
        const std::optional<FoundMonitor> found = find_monitor(api, snapshot, position.deviceid);
        if (!found) {
            return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
        }
        if (found->source == nullptr) {
            return Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)};
        }
        sources.push_back(found->source);
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sources[i]->position = POINTL{layout.positions[i].x, layout.positions[i].y};
    }
    return {};
}

}  // namespace

JointChange prepare_joint_change(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::vector<WantedMode>& modes,
                                 const LayoutTarget* layout) {
    JointChange change;
    for (const WantedMode& mode : modes) {
        const std::optional<FoundMonitor> found = find_monitor(api, snapshot, mode.deviceid);
        // Each wanted mode adds one entry to both lists, even when it is refused, so their indexes
        // match those of the wanted modes.
        change.modes.push_back(prepare_mode(found, mode));
        change.paths.push_back(found ? found->path : nullptr);
    }
    if (layout != nullptr) {
        // A failure here does not undo the modes already written; they stay in the snapshot.
        change.positions = prepare_positions(api, snapshot, *layout);
    }
    return change;
}

LONG make_joint_change(DisplayApi& api, DisplayPathSnapshot& snapshot) {
    return api.SetDisplayConfig(static_cast<UINT32>(snapshot.paths.size()), snapshot.paths.data(),
                                static_cast<UINT32>(snapshot.modes.size()), snapshot.modes.data(), JOINT_CHANGE_FLAGS);
}

}  // namespace veyra
