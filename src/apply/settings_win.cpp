#include "apply/settings_win.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_text_win.hpp"
#include "display/device_info_win.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The Windows error text of a display call's result, which is a Windows error code itself.
std::string result_text(LONG result) {
    return windows_error_text(static_cast<DWORD>(result));
}

// A read request of this packet for the device: the packet as Windows filled it, or the detail
// of its failure.
template <class Packet>
Result<Packet> read_device_info(DisplayApi& api, const LUID& adapter, UINT32 id, std::string_view request) {
    Packet packet = device_info_request<Packet>(adapter, id);
    const LONG result = api.DisplayConfigGetDeviceInfo(&packet.header);
    if (result != ERROR_SUCCESS) {
        return device_info_get_failed(request, result_text(result));
    }
    return packet;
}

Result<void> send_device_info(DisplayApi& api, DISPLAYCONFIG_DEVICE_INFO_HEADER& header, std::string_view request) {
    const LONG result = api.DisplayConfigSetDeviceInfo(&header);
    if (result != ERROR_SUCCESS) {
        return device_info_set_failed(request, result_text(result));
    }
    return {};
}

SourceKey source_key(const DISPLAYCONFIG_PATH_INFO& path) {
    return SourceKey{path.sourceInfo.adapterId.LowPart, path.sourceInfo.adapterId.HighPart, path.sourceInfo.id};
}

Result<void> set_scale_step(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, std::int32_t step) {
    SetDpiScale packet = device_info_request<SetDpiScale>(path.sourceInfo.adapterId, path.sourceInfo.id);
    packet.step = step;
    return send_device_info(api, packet.header, DPI_SCALE_REQUEST);
}

Result<void> set_hdr_state(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, const HdrChange& change) {
    const LUID& adapter = path.targetInfo.adapterId;
    if (change.requests == HdrRequests::Newer) {
        SetHdrState packet = device_info_request<SetHdrState>(adapter, path.targetInfo.id);
        packet.bits.enableHdr = change.enable ? 1 : 0;
        return send_device_info(api, packet.header, HDR_STATE_REQUEST);
    }
    SetAdvancedColorState packet = device_info_request<SetAdvancedColorState>(adapter, path.targetInfo.id);
    packet.bits.enableAdvancedColor = change.enable ? 1 : 0;
    return send_device_info(api, packet.header, ADVANCED_COLOR_STATE_REQUEST);
}

// A monitor's path in the settings' query, by its id as detected.
struct NamedPath {
    std::string deviceid;
    const DISPLAYCONFIG_PATH_INFO* path = nullptr;
};

// Each path's monitor, named once (a name that cannot be read is logged, and its path left out).
std::vector<NamedPath> named_paths(DisplayApi& api, const DisplayPathSnapshot& snapshot) {
    std::vector<NamedPath> named;
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        if (std::optional<std::string> id = target_device_id(api, path)) {
            named.push_back(NamedPath{std::move(*id), &path});
        }
    }
    return named;
}

// The first path of the monitor, as find_monitor takes the first.
const DISPLAYCONFIG_PATH_INFO* path_of(const std::vector<NamedPath>& named, const std::string& deviceid) {
    const auto found = std::find_if(named.begin(), named.end(),
                                    [&](const NamedPath& path) { return path.deviceid == deviceid; });
    return found != named.end() ? found->path : nullptr;
}

Error not_active() {
    return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
}

void set_scales(DisplayApi& api, const std::vector<NamedPath>& named, const std::vector<WantedScale>& scales,
                Outcomes& outcomes) {
    std::vector<const WantedScale*> asked;
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    std::vector<ScaleRead> reads;
    for (const WantedScale& scale : scales) {
        const DISPLAYCONFIG_PATH_INFO* path = path_of(named, scale.deviceid);
        if (path == nullptr) {
            outcomes.scales.insert_or_assign(scale.deviceid, not_active());
            continue;
        }
        asked.push_back(&scale);
        paths.push_back(path);
        reads.push_back(ScaleRead{scale.percent, source_key(*path), read_scale(api, *path)});
    }
    const std::vector<Result<ScaleChange>> changes = plan_scales(reads, api.has_set_device_info());
    std::vector<SourceKey> set;  // the sources whose step a set request changed
    for (std::size_t i = 0; i < reads.size(); ++i) {
        Result<void> made;
        if (!changes[i]) {
            made = Error{changes[i].error()};
        } else if (changes[i].value().needed) {
            made = set_scale_step(api, *paths[i], changes[i].value().step);
            if (made) {
                set.push_back(reads[i].source);
            }
        }
        if (!made) {
            outcomes.scales.insert_or_assign(asked[i]->deviceid, Error{made.error()});
        }
    }
    // Read back where a source was set, once every set request is made: a clone group's earlier
    // monitors then see the value of the last.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (outcomes.scales.count(asked[i]->deviceid) != 0) {
            continue;
        }
        const bool was_set = std::find(set.begin(), set.end(), reads[i].source) != set.end();
        outcomes.scales.insert_or_assign(
            asked[i]->deviceid, scale_outcome(reads[i].wanted, was_set ? read_scale(api, *paths[i]) : reads[i].steps));
    }
}

std::size_t set_hdrs(DisplayApi& api, const std::vector<NamedPath>& named, const std::vector<WantedHdr>& hdrs,
                     Outcomes& outcomes) {
    std::size_t switched = 0;
    for (const WantedHdr& hdr : hdrs) {
        const DISPLAYCONFIG_PATH_INFO* path = path_of(named, hdr.deviceid);
        if (path == nullptr) {
            outcomes.hdrs.insert_or_assign(hdr.deviceid, not_active());
            continue;
        }
        const Result<HdrState> read = read_hdr(api, *path);
        const Result<HdrChange> change = plan_hdr(hdr.on, read, api.has_set_device_info());
        if (!change) {
            outcomes.hdrs.insert_or_assign(hdr.deviceid, Error{change.error()});
            continue;
        }
        if (!change.value().needed) {
            outcomes.hdrs.insert_or_assign(hdr.deviceid, hdr_outcome(hdr.on, read));
            continue;
        }
        const Result<void> made = set_hdr_state(api, *path, change.value());
        if (!made) {
            outcomes.hdrs.insert_or_assign(hdr.deviceid, Error{made.error()});
            continue;
        }
        ++switched;
        outcomes.hdrs.insert_or_assign(hdr.deviceid, hdr_outcome(hdr.on, read_hdr(api, *path)));
    }
    return switched;
}

}  // namespace

Result<ScaleSteps> read_scale(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    const Result<GetDpiScale> read =
        read_device_info<GetDpiScale>(api, path.sourceInfo.adapterId, path.sourceInfo.id, DPI_SCALE_REQUEST);
    if (!read) {
        return Error{read.error()};
    }
    return ScaleSteps{read.value().minimum, read.value().current, read.value().maximum};
}

Result<HdrState> read_hdr(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    const LUID& adapter = path.targetInfo.adapterId;
    const UINT32 id = path.targetInfo.id;
    const Result<GetAdvancedColorInfo2> newer =
        read_device_info<GetAdvancedColorInfo2>(api, adapter, id, ADVANCED_COLOR_INFO_2_REQUEST);
    const auto newer_fields = [&]() -> Result<AdvancedColorInfo2Read> {
        if (!newer) {
            return Error{newer.error()};
        }
        return AdvancedColorInfo2Read{newer.value().bits.highDynamicRangeSupported != 0,
                                      newer.value().activeColorMode};
    };
    return hdr_state(newer_fields(), [&]() -> Result<AdvancedColorInfoRead> {
        const Result<GetAdvancedColorInfo> older =
            read_device_info<GetAdvancedColorInfo>(api, adapter, id, ADVANCED_COLOR_INFO_REQUEST);
        if (!older) {
            return Error{older.error()};
        }
        return AdvancedColorInfoRead{older.value().bits.advancedColorSupported != 0,
                                     older.value().bits.advancedColorEnabled != 0};
    });
}

std::size_t set_wanted_settings(DisplayApi& api, const WantedState& wanted, Outcomes& outcomes) {
    if (wanted.scales.empty() && wanted.hdrs.empty()) {
        return 0;
    }
    const std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        // The query logged why.
        const Outcomes failed = all_failed(wanted, Error{fill(log_text::OUTCOME_QUERY_FAILED)});
        outcomes.scales = failed.scales;
        outcomes.hdrs = failed.hdrs;
        return 0;
    }
    const std::vector<NamedPath> named = named_paths(api, *snapshot);
    set_scales(api, named, wanted.scales, outcomes);
    return set_hdrs(api, named, wanted.hdrs, outcomes);
}

}  // namespace veyra
