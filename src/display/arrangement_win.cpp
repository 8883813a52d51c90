/*
 * Puts a LayoutTarget's coordinates into effect by one of two routes and checks the result.
 * prepare_positions only edits the snapshot and leaves applying it to the caller, whereas
 * place_per_monitor changes the display settings itself. first_misplaced reads nothing but its
 * snapshot, so it can judge a change only from one taken afterwards. All three find a monitor
 * through its path in the snapshot.
 */
#include "display/arrangement_win.hpp"

#include <vector>

#include "common/text_convert.hpp"
#include "display/monitors_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The comparison is exact, case included, so the layout must spell ids as target_device_id does. A
// path whose id cannot be read is passed over. The result points into snapshot.paths.
const DISPLAYCONFIG_PATH_INFO* find_path(DisplayApi& api, const DisplayPathSnapshot& snapshot,
                                         const std::string& deviceid) {
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        const std::optional<std::string> id = target_device_id(api, path);
        if (id && *id == deviceid) {
            return &path;
        }
    }
    return nullptr;
}

// The modes array mixes source and target entries that share a union, so the type must be checked
// before sourceMode is read. The index is tested against the size first, as it comes from the path
// unchecked.
std::optional<UINT32> source_mode_index(const DISPLAYCONFIG_PATH_INFO& path, const DisplayPathSnapshot& snapshot) {
    const UINT32 index = path.sourceInfo.modeInfoIdx;
    if (index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID || index >= snapshot.modes.size() ||
        snapshot.modes[index].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        return std::nullopt;
    }
    return index;
}

std::string disp_change_text(LONG result) {
    return "DISP_CHANGE(" + std::to_string(result) + ")";
}

}  // namespace

Result<void> prepare_positions(DisplayApi& api, DisplayPathSnapshot& snapshot, const LayoutTarget& layout) {
    // Every monitor's source mode is found before any is written: half a layout would leave a gap.
    std::vector<UINT32> indexes;
    for (const PlacedMonitor& monitor : layout.positions) {
        const DISPLAYCONFIG_PATH_INFO* path = find_path(api, snapshot, monitor.deviceid);
        if (path == nullptr) {
            return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
        }
        const std::optional<UINT32> index = source_mode_index(*path, snapshot);
        if (!index) {
            return Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)};
        }
        indexes.push_back(*index);
    }
    // indexes[i] belongs to layout.positions[i], since the loop above adds one index per monitor
    // or returns.
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        snapshot.modes[indexes[i]].sourceMode.position = POINTL{layout.positions[i].x, layout.positions[i].y};
    }
    return {};
}

std::optional<Misplaced> first_misplaced(DisplayApi& api, const DisplayPathSnapshot& snapshot,
                                         const LayoutTarget& layout) {
    for (const PlacedMonitor& monitor : layout.positions) {
        const DISPLAYCONFIG_PATH_INFO* path = find_path(api, snapshot, monitor.deviceid);
        // A missing path and a missing source mode both end as no index, and the monitor is
        // skipped.
        const std::optional<UINT32> index = path != nullptr ? source_mode_index(*path, snapshot) : std::nullopt;
        if (!index) {
            continue;
        }
        const POINTL running = snapshot.modes[*index].sourceMode.position;
        // One pixel of difference on either axis counts as misplaced.
        if (running.x != monitor.x || running.y != monitor.y) {
            return Misplaced{monitor.deviceid, running, POINTL{monitor.x, monitor.y}};
        }
    }
    return std::nullopt;
}

Result<void> place_per_monitor(DisplayApi& api, const DisplayPathSnapshot& snapshot, const LayoutTarget& layout) {
    // Every display output is named before any move is staged, so that one without a name moves
    // no monitor.
    std::vector<std::string> names;
    for (const PlacedMonitor& monitor : layout.positions) {
        const DISPLAYCONFIG_PATH_INFO* path = find_path(api, snapshot, monitor.deviceid);
        if (path == nullptr) {
            return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
        }
        std::optional<std::string> name = source_device_name(api, *path);  // a failure is logged
        if (!name) {
            return Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)};
        }
        // Names stay in the order of layout.positions, which the staging loop relies on when it
        // pairs them by index.
        names.push_back(std::move(*name));
    }
    Result<void> outcome;
    for (std::size_t i = 0; i < layout.positions.size(); ++i) {
        const PlacedMonitor& monitor = layout.positions[i];
        const std::string& name = names[i];
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        // Only the position is marked as set, so the zeros in the other fields of mode, such as
        // width and height, are not taken as wanted values.
        mode.dmFields = DM_POSITION;
        mode.dmPosition = POINTL{monitor.x, monitor.y};
        DWORD flags = CDS_UPDATEREGISTRY | CDS_NORESET;
        // An exact comparison, so layout.primary must be spelled like the deviceid of its own
        // entry; place_layout copies both from the same string.
        if (monitor.deviceid == layout.primary) {
            flags |= CDS_SET_PRIMARY;
        }
        // This buffer must outlive the call below, which reads the name through a bare pointer.
        const std::vector<char16_t> device = text_to_wide(name);
        const LONG result =
            api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device.data()), &mode, nullptr, flags, nullptr);
        if (result != DISP_CHANGE_SUCCESSFUL) {
            outcome = Error{fill(log_text::POSITION_CHANGE_FAILED, {name, std::to_string(monitor.x),
                                                                    std::to_string(monitor.y), disp_change_text(result)})};
            // Leaves only the loop, not the function: the monitors after this one are not staged,
            // but the commit below still runs.
            break;
        }
    }
    const LONG committed = api.ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    // A failed commit is reported only when staging succeeded; otherwise it would hide the error
    // that came first.
    if (outcome.ok() && committed != DISP_CHANGE_SUCCESSFUL) {
        outcome = Error{fill(log_text::POSITIONS_NOT_COMMITTED, {disp_change_text(committed)})};
    }
    return outcome;
}

}  // namespace veyra
