#include "display/resolution_win.hpp"

#include <map>
#include <optional>
#include <set>

#include "common/result.hpp"
#include "display/arrangement_win.hpp"
#include "display/fallback_win.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

constexpr UINT32 JOINT_CHANGE_FLAGS = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;
static_assert(JOINT_CHANGE_FLAGS == 0x4A0);

DISPLAYCONFIG_ROTATION rotation_of(std::uint16_t degrees) {
    switch (degrees) {
        case 90: return DISPLAYCONFIG_ROTATION_ROTATE90;
        case 180: return DISPLAYCONFIG_ROTATION_ROTATE180;
        case 270: return DISPLAYCONFIG_ROTATION_ROTATE270;
        default: return DISPLAYCONFIG_ROTATION_IDENTITY;
    }
}

// Device id (byte for byte) -> success or error text.
using ResolutionOutcomes = std::map<std::string, Result<void>, std::less<>>;

// The first path whose target carries the id. Ids are asked afresh on every search, so each
// path whose name cannot be read logs its failure again.
DISPLAYCONFIG_PATH_INFO* find_path(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::string& deviceid) {
    for (DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        const std::optional<std::string> id = target_device_id(api, path);
        if (id && *id == deviceid) {
            return &path;
        }
    }
    return nullptr;
}

// The source mode the path refers to; nothing when its index is invalid or out of range, or the
// record there is no source mode.
DISPLAYCONFIG_SOURCE_MODE* source_mode_of(const DISPLAYCONFIG_PATH_INFO& path, DisplayPathSnapshot& snapshot) {
    const UINT32 index = path.sourceInfo.modeInfoIdx;
    if (index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID || index >= snapshot.modes.size() ||
        snapshot.modes[index].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        return nullptr;
    }
    return &snapshot.modes[index].sourceMode;
}

// Writes each target's size into its path's source mode; returns the ids of the targets that
// are now part of the joint change.
std::vector<std::string> prepare_joint_change(DisplayApi& api, DisplayPathSnapshot& snapshot,
                                              const std::vector<ResolutionTarget>& targets,
                                              ResolutionOutcomes& outcomes) {
    std::vector<std::string> prepared;
    for (const ResolutionTarget& target : targets) {
        DISPLAYCONFIG_PATH_INFO* path = find_path(api, snapshot, target.deviceid);
        if (path == nullptr) {
            outcomes.insert_or_assign(target.deviceid, Error{fill(log_text::OUTCOME_NOT_ACTIVE)});
            continue;
        }
        DISPLAYCONFIG_SOURCE_MODE* mode = source_mode_of(*path, snapshot);
        if (mode == nullptr) {
            outcomes.insert_or_assign(target.deviceid, Error{fill(log_text::OUTCOME_NO_SOURCE_MODE)});
            continue;
        }
        // Written as configured, without comparing with the current size.
        mode->width = target.width;
        mode->height = target.height;
        path->targetInfo.scaling = DISPLAYCONFIG_SCALING_CENTERED;
        if (target.refresh) {
            // Without a target mode Windows picks the one that fits the size and this rate.
            path->targetInfo.refreshRate = DISPLAYCONFIG_RATIONAL{*target.refresh, 1};
            path->targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        }
        if (target.rotation) {
            path->targetInfo.rotation = rotation_of(*target.rotation);
        }
        prepared.push_back(target.deviceid);
    }
    return prepared;
}

// The mode a path runs at, with the parts the target configures: the size of its source mode,
// the refresh rate rounded to whole hertz and the rotation. A part that the records do not name
// (a rate with denominator 0, an unknown rotation) is left out, so it cannot differ.
DisplayMode running_mode(const DISPLAYCONFIG_PATH_INFO& path, const DISPLAYCONFIG_SOURCE_MODE& source,
                         const ResolutionTarget& target) {
    DisplayMode running{source.width, source.height};
    if (target.refresh) {
        running.refresh =
            nearest_whole_hertz(path.targetInfo.refreshRate.Numerator, path.targetInfo.refreshRate.Denominator);
    }
    if (target.rotation) {
        running.rotation = degrees_of(path.targetInfo.rotation);
    }
    return running;
}

bool runs_as_configured(const DisplayMode& running, const ResolutionTarget& target) {
    return running.width == target.width && running.height == target.height &&
           (!running.refresh || running.refresh == target.refresh) &&
           (!running.rotation || running.rotation == target.rotation);
}

// Calls `at_other_mode(target, path, running)` for each target whose success stands but whose
// path in the configuration read back runs at another mode; it may replace or drop that
// target's outcome. A monitor listed twice is looked at once. A target that is not found again,
// or has no valid source mode there, shows nothing against its success, which then stands.
template <typename AtOtherMode>
void read_modes_back(DisplayApi& api, DisplayPathSnapshot& now, const std::vector<ResolutionTarget>& targets,
                     ResolutionOutcomes& outcomes, AtOtherMode at_other_mode) {
    std::set<std::string, std::less<>> checked;
    for (const ResolutionTarget& target : targets) {
        const auto outcome = outcomes.find(target.deviceid);
        if (outcome == outcomes.end() || !outcome->second.ok() || !checked.insert(target.deviceid).second) {
            continue;
        }
        const DISPLAYCONFIG_PATH_INFO* path = find_path(api, now, target.deviceid);
        const DISPLAYCONFIG_SOURCE_MODE* mode = path != nullptr ? source_mode_of(*path, now) : nullptr;
        if (mode == nullptr) {
            continue;
        }
        const DisplayMode running = running_mode(*path, *mode, target);
        if (!runs_as_configured(running, target)) {
            at_other_mode(target, *path, running);
        }
    }
}

// SetDisplayConfig can return 0 for a change it did not make: SDC_ALLOW_CHANGES lets Windows
// take another mode than the one asked for, and Wine's implementation changes nothing at all.
// So the active configuration is read back once (`now`), and a target that does not run at its
// configured mode goes the per-monitor route after all, as after a failed joint change.
// Returns whether any target went that route.
bool check_joint_change(DisplayApi& api, DisplayPathSnapshot& now, const std::vector<ResolutionTarget>& targets,
                        ResolutionOutcomes& outcomes) {
    bool fell_back = false;
    read_modes_back(api, now, targets, outcomes,
                    [&](const ResolutionTarget& target, const DISPLAYCONFIG_PATH_INFO& path, const DisplayMode& running) {
                        write_log(log_text::JOINT_CHANGE_NOT_MADE,
                                  {target.deviceid, mode_text(running), mode_text(target.mode())});
                        outcomes.erase(target.deviceid);  // no success; with none from the fallback, none at all
                        fell_back = true;
                        if (std::optional<Result<void>> fallback =
                                change_resolution_per_monitor(api, path, target.mode())) {
                            outcomes.insert_or_assign(target.deviceid, std::move(*fallback));
                        }
                    });
    return fell_back;
}

// Returns whether any target went the per-monitor route.
bool run_fallback(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::vector<ResolutionTarget>& targets,
                  ResolutionOutcomes& outcomes) {
    bool fell_back = false;
    for (const ResolutionTarget& target : targets) {
        const auto known = outcomes.find(target.deviceid);
        if (known != outcomes.end() && known->second.ok()) {
            continue;
        }
        if (snapshot.paths.empty()) {
            continue;
        }
        const DISPLAYCONFIG_PATH_INFO* path = find_path(api, snapshot, target.deviceid);
        if (path == nullptr) {
            continue;
        }
        fell_back = true;
        if (std::optional<Result<void>> outcome = change_resolution_per_monitor(api, *path, target.mode())) {
            outcomes.insert_or_assign(target.deviceid, std::move(*outcome));
        }
    }
    return fell_back;
}

// Each per-monitor change sets a whole source, and the monitors of a clone group share one: a
// later target's change can undo an earlier one's success. So once the fallbacks are done, each
// success is read back, and a target that does not run at its mode is reported with the mode
// it has.
void check_after_fallback(DisplayApi& api, DisplayPathSnapshot& now, const std::vector<ResolutionTarget>& targets,
                          ResolutionOutcomes& outcomes) {
    read_modes_back(api, now, targets, outcomes,
                    [&](const ResolutionTarget& target, const DISPLAYCONFIG_PATH_INFO&, const DisplayMode& running) {
                        outcomes.insert_or_assign(
                            target.deviceid,
                            Error{fill(log_text::OUTCOME_OTHER_MODE, {mode_text(running), mode_text(target.mode())})});
                    });
}

void report(const std::vector<ResolutionTarget>& targets, const ResolutionOutcomes& outcomes) {
    for (const ResolutionTarget& target : targets) {
        const auto outcome = outcomes.find(target.deviceid);
        if (outcome == outcomes.end()) {
            write_log(log_text::NO_RESULT, {target.deviceid});
        } else if (outcome->second.ok()) {
            write_log(log_text::RESOLUTION_SET, {target.deviceid, mode_text(target.mode())});
        } else {
            write_log(log_text::RESOLUTION_FAILED, {target.deviceid, outcome->second.error()});
        }
    }
}

void report_layout(const LayoutTarget& layout, const Result<void>& outcome) {
    if (outcome.ok()) {
        write_log(log_text::LAYOUT_SET, {std::to_string(layout.positions.size()), layout.primary});
    } else {
        write_log(log_text::LAYOUT_FAILED, {outcome.error()});
    }
}

Error misplaced_error(const Misplaced& misplaced) {
    return Error{fill(log_text::OUTCOME_OTHER_POSITION,
                      {misplaced.deviceid, std::to_string(misplaced.running.x), std::to_string(misplaced.running.y),
                       std::to_string(misplaced.wanted.x), std::to_string(misplaced.wanted.y)})};
}

}  // namespace

std::optional<std::uint16_t> degrees_of(DISPLAYCONFIG_ROTATION rotation) {
    switch (rotation) {
        case DISPLAYCONFIG_ROTATION_IDENTITY: return 0;
        case DISPLAYCONFIG_ROTATION_ROTATE90: return 90;
        case DISPLAYCONFIG_ROTATION_ROTATE180: return 180;
        case DISPLAYCONFIG_ROTATION_ROTATE270: return 270;
        default: return std::nullopt;
    }
}

void apply_resolutions(DisplayApi& api, const std::vector<ResolutionTarget>& targets,
                       const std::optional<LayoutTarget>& layout) {
    ResolutionOutcomes outcomes;
    Result<void> layout_outcome;  // stands unless a step below fails
    std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        for (const ResolutionTarget& target : targets) {
            outcomes.insert_or_assign(target.deviceid, Error{fill(log_text::OUTCOME_QUERY_FAILED)});
        }
        layout_outcome = Error{fill(log_text::OUTCOME_QUERY_FAILED)};
    } else if (!targets.empty() || layout) {
        const std::vector<std::string> prepared = prepare_joint_change(api, *snapshot, targets, outcomes);
        bool positions_prepared = false;
        if (layout) {
            layout_outcome = prepare_positions(api, *snapshot, *layout);
            positions_prepared = layout_outcome.ok();
        }
        bool joint_change_made = false;
        bool fell_back = false;
        bool positions_per_monitor = false;
        if (!prepared.empty() || positions_prepared) {
            // One change for the whole desktop: sizes, rates, rotations and positions together.
            const LONG result =
                api.SetDisplayConfig(static_cast<UINT32>(snapshot->paths.size()), snapshot->paths.data(),
                                     static_cast<UINT32>(snapshot->modes.size()), snapshot->modes.data(),
                                     JOINT_CHANGE_FLAGS);
            if (result == ERROR_SUCCESS) {
                for (const std::string& deviceid : prepared) {
                    outcomes.insert_or_assign(deviceid, Result<void>());
                }
                joint_change_made = true;
                if (std::optional<DisplayPathSnapshot> now = query_display_paths(api)) {
                    fell_back = check_joint_change(api, *now, targets, outcomes);
                    if (positions_prepared) {
                        if (const std::optional<Misplaced> misplaced = first_misplaced(api, *now, *layout)) {
                            write_log(log_text::LAYOUT_NOT_MADE,
                                      {misplaced->deviceid, std::to_string(misplaced->running.x),
                                       std::to_string(misplaced->running.y), std::to_string(misplaced->wanted.x),
                                       std::to_string(misplaced->wanted.y)});
                            positions_per_monitor = true;
                        }
                    }
                }
            } else {
                if (!prepared.empty()) {
                    write_log(log_text::JOINT_CHANGE_FAILED, {std::to_string(prepared.size()), std::to_string(result)});
                }
                positions_per_monitor = positions_prepared;
            }
        }
        if (!joint_change_made) {
            fell_back = run_fallback(api, *snapshot, targets, outcomes);
        }
        bool placed_per_monitor = false;
        if (positions_per_monitor) {
            layout_outcome = place_per_monitor(api, *snapshot, *layout);
            placed_per_monitor = layout_outcome.ok();
        }
        if (fell_back || placed_per_monitor) {
            if (std::optional<DisplayPathSnapshot> now = query_display_paths(api)) {
                if (fell_back) {
                    check_after_fallback(api, *now, targets, outcomes);
                }
                if (placed_per_monitor) {
                    if (const std::optional<Misplaced> misplaced = first_misplaced(api, *now, *layout)) {
                        layout_outcome = misplaced_error(*misplaced);
                    }
                }
            }
        }
    }
    report(targets, outcomes);
    if (layout) {
        report_layout(*layout, layout_outcome);
    }
}

}  // namespace veyra
