/*
 * Sets modes and positions one monitor at a time through the GDI display settings. A mode change
 * takes effect by itself, within its own call. Positions go in two phases: each move is first
 * stored without being applied, and one last call then applies the stored settings together. Both
 * functions reach a monitor through the GDI device name of its path's source.
 */
#include "display/per_monitor_win.hpp"

#include <string>
#include <vector>

#include "common/text_convert.hpp"
#include "common/wide_text_win.hpp"
#include "display/monitors_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

DWORD orientation_of(std::uint16_t degrees) {
    switch (degrees) {
        case 90:
            return DMDO_90;
        case 180:
            return DMDO_180;
        case 270:
            return DMDO_270;
        // Takes 0 and also any value that is not one of the three above.
        default:
            return DMDO_DEFAULT;
    }
}

std::string disp_change_text(LONG result) {
    return "DISP_CHANGE(" + decimal_text(result) + ")";
}

}  // namespace

std::optional<Result<void>> change_mode_per_monitor(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                                                    const DisplayMode& wanted) {
    const std::optional<std::string> name = source_device_name(api, path);
    // The caller gets no error text in this case, only an empty result, since source_device_name
    // has logged the reason.
    if (!name) {
        return std::nullopt;
    }
    // Starting from the current mode gives Windows a completely filled record, with the wanted
    // values written over it.
    std::optional<DEVMODEW> current = current_display_mode(api, *name);
    if (!current) {
        return Result<void>(Error{fill(log_text::CURRENT_MODE_FAILED, {*name})});
    }
    DEVMODEW& mode = *current;
    // Replacing dmFields marks only what is configured as changed; depth, position, and the
    // rate and orientation unless configured, stay as they are.
    mode.dmPelsWidth = wanted.width;
    mode.dmPelsHeight = wanted.height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (wanted.refresh) {
        mode.dmDisplayFrequency = *wanted.refresh;
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    if (wanted.rotation) {
        mode.dmDisplayOrientation = orientation_of(*wanted.rotation);
        mode.dmFields |= DM_DISPLAYORIENTATION;
    }

    const LONG result =
        api.ChangeDisplaySettingsExW(to_wide(*name).c_str(), &mode, nullptr, CDS_UPDATEREGISTRY, nullptr);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        return Result<void>();
    }
    // DISP_CHANGE_RESTART counts as failure too: the size is not in effect now.
    return Result<void>(
        Error{fill(log_text::CHANGE_SETTINGS_FAILED, {*name, mode_text(wanted), disp_change_text(result)})});
}

Result<void> place_per_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout) {
    // Every display output is named before any move is staged, so that one without a name moves
    // no monitor.
    std::vector<std::string> names;
    for (const LayoutPosition& position : layout.positions) {
        const std::optional<FoundMonitor> found = find_monitor(api, snapshot, position.deviceid);
        if (!found) {
            return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
        }
        std::optional<std::string> name = source_device_name(api, *found->path);  // a failure is logged
        if (!name) {
            return Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)};
        }
        // One name is added per position, so names[i] belongs to layout.positions[i] in the loop
        // below.
        names.push_back(std::move(*name));
    }
    Result<void> outcome;
    for (std::size_t i = 0; i < layout.positions.size(); ++i) {
        const LayoutPosition& position = layout.positions[i];
        const std::string& name = names[i];
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        // With DM_POSITION as the one field marked, the zero size, rate and orientation in this
        // record are not taken as changes.
        mode.dmFields = DM_POSITION;
        mode.dmPosition = POINTL{position.x, position.y};
        // CDS_NORESET stores the move in the registry without applying it, so the desktop does not
        // pass through half-finished arrangements.
        DWORD flags = CDS_UPDATEREGISTRY | CDS_NORESET;
        // The ids are compared byte for byte, so the primary must be spelled exactly as it is in
        // the positions.
        if (position.deviceid == layout.primary) {
            flags |= CDS_SET_PRIMARY;
        }
        const LONG result = api.ChangeDisplaySettingsExW(to_wide(name).c_str(), &mode, nullptr, flags, nullptr);
        if (result != DISP_CHANGE_SUCCESSFUL) {
            outcome = Error{fill(log_text::POSITION_CHANGE_FAILED,
                                 {name, decimal_text(position.x), decimal_text(position.y), disp_change_text(result)})};
            // The first failure ends the staging: if the second of three moves fails, the third is
            // not tried.
            break;
        }
    }
    // With no device and no mode, the call applies the settings stored in the registry. It runs
    // after a failed move too, so the moves staged before the failure are still applied.
    const LONG committed = api.ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    // An earlier staging error is kept, as it names the monitor and position that failed; a commit
    // error is reported only when all moves were staged.
    if (outcome.ok() && committed != DISP_CHANGE_SUCCESSFUL) {
        outcome = Error{fill(log_text::POSITIONS_NOT_COMMITTED, {disp_change_text(committed)})};
    }
    return outcome;
}

}  // namespace veyra
