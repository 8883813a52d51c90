#include "apply/capture_win.hpp"

#include <optional>
#include <utility>

#include "apply/capture_rules.hpp"
#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/display_mode.hpp"
#include "display/path_query_win.hpp"
#include "display/resolution_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

const DISPLAYCONFIG_SOURCE_MODE* source_mode_of(const DisplayPathSnapshot& snapshot,
                                                const DISPLAYCONFIG_PATH_INFO& path) {
    const UINT32 index = path.sourceInfo.modeInfoIdx;
    if (index >= snapshot.modes.size() || snapshot.modes[index].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        return nullptr;
    }
    return &snapshot.modes[index].sourceMode;
}

// The monitors of the snapshot whose id and source mode can be read; a failure to name one
// is logged where it is met, and that monitor is left out.
CurrentDisplays read_current_displays(DisplayApi& api, const DisplayPathSnapshot& snapshot) {
    CurrentDisplays current;
    current.clone = shares_a_source(snapshot);
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        std::optional<std::string> id = target_device_id(api, path);
        const DISPLAYCONFIG_SOURCE_MODE* source = source_mode_of(snapshot, path);
        if (!id || source == nullptr) {
            continue;
        }
        const DISPLAYCONFIG_RATIONAL rate = path.targetInfo.refreshRate;
        current.monitors.push_back(CurrentMonitor{std::move(*id), source->width, source->height,
                                                  nearest_whole_hertz(rate.Numerator, rate.Denominator),
                                                  degrees_of(path.targetInfo.rotation), source->position.x,
                                                  source->position.y});
    }
    return current;
}

}  // namespace

void save_current_layout(StoredConfig& stored, const std::string& config_path, DisplayApi& api) {
    const std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        return;  // the query logged why; what is not known is not saved
    }
    const CurrentDisplays current = read_current_displays(api, *snapshot);
    if (current.monitors.empty()) {
        write_log(log_text::CAPTURE_NO_MONITOR);  // a desktop of none is nothing to keep
        return;
    }
    const std::size_t taken = take_current_displays(stored.config, current);
    if (save_config(config_path, stored)) {
        write_log(log_text::LAYOUT_CAPTURED, {std::to_string(taken)});
    }
}

}  // namespace veyra
