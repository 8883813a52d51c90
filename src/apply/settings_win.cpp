#include "apply/settings_win.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_text_win.hpp"
#include "display/device_info_win.hpp"
#include "display/monitors_win.hpp"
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

// Where a monitor's settings are sent: the path the joint change found for its first wanted
// mode, else the one a search of the change's snapshot finds now (its name could not be read
// then, say), as the per-monitor route searches once more.
class SettingPaths {
public:
    SettingPaths(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::vector<WantedMode>& modes,
                 const std::vector<const DISPLAYCONFIG_PATH_INFO*>& paths)
        : api_(api), snapshot_(snapshot), modes_(modes), paths_(paths) {}

    const DISPLAYCONFIG_PATH_INFO* of(const std::string& deviceid) const {
        const auto mode = std::find_if(modes_.begin(), modes_.end(),
                                       [&](const WantedMode& wanted) { return wanted.deviceid == deviceid; });
        const auto index = static_cast<std::size_t>(mode - modes_.begin());
        if (index < paths_.size() && paths_[index] != nullptr) {
            return paths_[index];
        }
        const std::optional<FoundMonitor> found = find_monitor(api_, snapshot_, deviceid);
        return found ? found->path : nullptr;
    }

private:
    DisplayApi& api_;
    DisplayPathSnapshot& snapshot_;
    const std::vector<WantedMode>& modes_;
    const std::vector<const DISPLAYCONFIG_PATH_INFO*>& paths_;
};

Error not_active() {
    return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
}

// The scaling phase: an outcome per wanted scaling, in order.
std::vector<Result<std::uint16_t>> set_scales(DisplayApi& api, const SettingPaths& located,
                                              const std::vector<WantedScale>& scales) {
    // The monitors found, each with its path and first read; a monitor without a path is not active.
    std::vector<std::size_t> found;
    std::vector<const DISPLAYCONFIG_PATH_INFO*> paths;
    std::vector<ScaleRead> reads;
    for (std::size_t i = 0; i < scales.size(); ++i) {
        if (const DISPLAYCONFIG_PATH_INFO* path = located.of(scales[i].deviceid)) {
            found.push_back(i);
            paths.push_back(path);
            reads.push_back(ScaleRead{scales[i].percent, source_key(*path), read_scale(api, *path)});
        }
    }
    const std::vector<Result<ScaleChange>> changes = plan_scales(reads, api.has_set_device_info());
    std::vector<Result<void>> made(reads.size());
    std::vector<SourceKey> set;  // the sources whose step a set request changed
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (!changes[i]) {
            made[i] = Error{changes[i].error()};
        } else if (changes[i].value().needed) {
            made[i] = set_scale_step(api, *paths[i], changes[i].value().step);
            if (made[i]) {
                set.push_back(reads[i].source);
            }
        }
    }
    // Read back where a source was set, once every set request is made: a clone group's earlier
    // monitors then see the value of the last.
    const auto outcome_of = [&](std::size_t i) -> Result<std::uint16_t> {
        if (!made[i]) {
            return Error{made[i].error()};
        }
        const bool was_set = std::find(set.begin(), set.end(), reads[i].source) != set.end();
        return scale_outcome(reads[i].wanted, was_set ? read_scale(api, *paths[i]) : reads[i].steps);
    };
    std::vector<Result<std::uint16_t>> outcomes;
    outcomes.reserve(scales.size());
    for (std::size_t at = 0, i = 0; at < scales.size(); ++at) {
        const bool is_found = i < found.size() && found[i] == at;
        outcomes.push_back(is_found ? outcome_of(i++) : Result<std::uint16_t>(not_active()));
    }
    return outcomes;
}

// One monitor's HDR phase; a set request that succeeds counts in `switched`.
Result<bool> set_hdr(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, bool wanted_on, std::size_t& switched) {
    const Result<HdrState> read = read_hdr(api, path);
    const Result<HdrChange> change = plan_hdr(wanted_on, read, api.has_set_device_info());
    if (!change) {
        return Error{change.error()};
    }
    if (!change.value().needed) {
        return hdr_outcome(wanted_on, read);
    }
    const Result<void> made = set_hdr_state(api, path, change.value());
    if (!made) {
        return Error{made.error()};
    }
    ++switched;
    return hdr_outcome(wanted_on, read_hdr(api, path));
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

std::size_t set_wanted_settings(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                                const std::vector<const DISPLAYCONFIG_PATH_INFO*>& mode_paths, Outcomes& outcomes) {
    const SettingPaths located(api, snapshot, wanted.modes, mode_paths);
    outcomes.scales = set_scales(api, located, wanted.scales);
    std::size_t switched = 0;
    outcomes.hdrs.clear();
    for (const WantedHdr& hdr : wanted.hdrs) {
        const DISPLAYCONFIG_PATH_INFO* path = located.of(hdr.deviceid);
        outcomes.hdrs.push_back(path != nullptr ? set_hdr(api, *path, hdr.on, switched) : Result<bool>(not_active()));
    }
    return switched;
}

}  // namespace veyra
