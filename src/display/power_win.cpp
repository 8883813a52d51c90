#include "display/power_win.hpp"

#include <algorithm>

#include "common/text_convert.hpp"
#include "display/monitors_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// Supplying a topology, in the form Windows documents for SetDisplayConfig: SDC_TOPOLOGY_SUPPLIED
// with SDC_APPLY; the paths that are to be active, each flagged DISPLAYCONFIG_PATH_ACTIVE with its
// source and target mode index DISPLAYCONFIG_PATH_MODE_IDX_INVALID; no mode array (0 and NULL).
// Windows then takes each path's modes from its database, or the monitor's preferred ones.
// SDC_ALLOW_PATH_ORDER_CHANGES, valid only with SDC_TOPOLOGY_SUPPLIED, lets that database search
// ignore the order of the paths given.
constexpr UINT32 POWER_FLAGS = SDC_TOPOLOGY_SUPPLIED | SDC_APPLY | SDC_ALLOW_PATH_ORDER_CHANGES;
static_assert(POWER_FLAGS == 0x2090);
static_assert(DISPLAYCONFIG_PATH_ACTIVE == 0x1 && DISPLAYCONFIG_PATH_MODE_IDX_INVALID == 0xFFFFFFFF);

bool same_adapter(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

bool same_target(const DISPLAYCONFIG_PATH_INFO& path, const LUID& adapter, UINT32 target) {
    return same_adapter(path.targetInfo.adapterId, adapter) && path.targetInfo.id == target;
}

bool shares_source(const DISPLAYCONFIG_PATH_INFO& a, const DISPLAYCONFIG_PATH_INFO& b) {
    return same_adapter(a.sourceInfo.adapterId, b.sourceInfo.adapterId) && a.sourceInfo.id == b.sourceInfo.id;
}

bool is_active(const DISPLAYCONFIG_PATH_INFO& path) {
    return (path.flags & DISPLAYCONFIG_PATH_ACTIVE) != 0;
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::optional<ConnectedMonitors> query_connected_monitors(DisplayApi& api) {
    std::optional<DisplayPathSnapshot> all_paths = query_display_paths(api, QDC_ALL_PATHS);
    if (!all_paths) {
        return std::nullopt;
    }
    ConnectedMonitors connected{std::move(*all_paths), {}};
    std::vector<const DISPLAYCONFIG_PATH_INFO*> asked;  // one name request per target
    for (const DISPLAYCONFIG_PATH_INFO& path : connected.all_paths.paths) {
        const DISPLAYCONFIG_PATH_TARGET_INFO& target = path.targetInfo;
        const bool seen = std::any_of(asked.begin(), asked.end(), [&](const DISPLAYCONFIG_PATH_INFO* earlier) {
            return same_target(*earlier, target.adapterId, target.id);
        });
        if (!target.targetAvailable || seen) {
            continue;
        }
        asked.push_back(&path);
        if (std::optional<std::string> id = target_device_id(api, path)) {
            connected.monitors.push_back(ConnectedMonitor{target.adapterId, target.id, std::move(*id)});
        }
    }
    return connected;
}

std::vector<std::string> connected_ids(const ConnectedMonitors& connected) {
    std::vector<std::string> ids;
    for (const ConnectedMonitor& monitor : connected.monitors) {
        ids.push_back(monitor.deviceid);
    }
    return ids;
}

Result<void> switch_monitors(DisplayApi& api, const ConnectedMonitors& connected,
                             const std::vector<std::string>& turn_on, const std::vector<std::string>& turn_off,
                             const std::string& primary) {
    const std::vector<DISPLAYCONFIG_PATH_INFO>& all = connected.all_paths.paths;
    const auto id_of = [&](const DISPLAYCONFIG_PATH_INFO& path) -> const std::string* {
        const auto found = std::find_if(connected.monitors.begin(), connected.monitors.end(), [&](const auto& monitor) {
            return same_target(path, monitor.adapter, monitor.target);
        });
        return found == connected.monitors.end() ? nullptr : &found->deviceid;
    };
    std::vector<DISPLAYCONFIG_PATH_INFO> active;
    for (const DISPLAYCONFIG_PATH_INFO& path : all) {
        const std::string* id = id_of(path);
        if (is_active(path) && (id == nullptr || !listed(turn_off, *id))) {
            active.push_back(path);
        }
    }
    for (const std::string& id : turn_on) {
        const auto free = std::find_if(all.begin(), all.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
            const std::string* target = id_of(path);
            return !is_active(path) && target != nullptr && *target == id &&
                   std::none_of(active.begin(), active.end(),
                                [&](const DISPLAYCONFIG_PATH_INFO& taken) { return shares_source(taken, path); });
        });
        if (free == all.end()) {
            return Error{fill(log_text::POWER_NO_SOURCE, {id})};
        }
        active.push_back(*free);
    }
    for (DISPLAYCONFIG_PATH_INFO& path : active) {
        path.flags = DISPLAYCONFIG_PATH_ACTIVE;
        path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        path.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
    }
    // The order of the paths is their priority: the main monitor's first.
    const auto main = std::find_if(active.begin(), active.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
        const std::string* id = id_of(path);
        return id != nullptr && *id == primary;
    });
    if (main != active.end()) {
        // Moved to the front; the paths before it move back by one, in their order.
        const DISPLAYCONFIG_PATH_INFO path = *main;
        std::move_backward(active.begin(), main, main + 1);
        active.front() = path;
    }
    const LONG result =
        api.SetDisplayConfig(static_cast<UINT32>(active.size()), active.data(), 0, nullptr, POWER_FLAGS);
    if (result != ERROR_SUCCESS) {
        return Error{fill(log_text::POWER_CALL_FAILED, {decimal_text(result)})};
    }
    return {};
}

}  // namespace veyra
