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

// A device-info request's result: success, or `failed`'s detail with the Windows error text
// of the result, which is a Windows error code itself.
Result<void> request_outcome(LONG result, Error (*failed)(std::string_view, std::string_view),
                             std::string_view request) {
    if (result != ERROR_SUCCESS) {
        return failed(request, windows_error_text(static_cast<DWORD>(result)));
    }
    return {};
}

Result<void> ask_device_info(DisplayApi& api, DISPLAYCONFIG_DEVICE_INFO_HEADER& header, std::string_view request) {
    return request_outcome(api.DisplayConfigGetDeviceInfo(&header), device_info_get_failed, request);
}

Result<void> send_device_info(DisplayApi& api, DISPLAYCONFIG_DEVICE_INFO_HEADER& header, std::string_view request) {
    return request_outcome(api.DisplayConfigSetDeviceInfo(&header), device_info_set_failed, request);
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

using Paths = std::vector<const DISPLAYCONFIG_PATH_INFO*>;

// Where each monitor's settings are sent, per wanted settings: the path the joint change found
// for its first wanted mode, else the one a search of the change's snapshot finds now (its name
// could not be read then, say), as the per-monitor route searches once more; nothing for a
// monitor that is not active.
Paths setting_paths(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                    const Paths& mode_paths) {
    Paths paths;
    for (const WantedSettings& settings : wanted.settings) {
        const auto mode = std::find_if(wanted.modes.begin(), wanted.modes.end(),
                                       [&](const WantedMode& each) { return each.deviceid == settings.deviceid; });
        const auto index = static_cast<std::size_t>(mode - wanted.modes.begin());
        const DISPLAYCONFIG_PATH_INFO* found = index < mode_paths.size() ? mode_paths[index] : nullptr;
        if (found == nullptr) {
            const std::optional<FoundMonitor> searched = find_monitor(api, snapshot, settings.deviceid);
            found = searched ? searched->path : nullptr;
        }
        paths.push_back(found);
    }
    return paths;
}

Error not_active() {
    return Error{fill(log_text::OUTCOME_NOT_ACTIVE)};
}

// One monitor's part of the scaling phase before the read-back: where it sets its source, the
// read, and the step set where the value does not stand. Its wanted value while nothing failed.
Result<std::uint16_t> set_scale(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, std::uint16_t wanted,
                                bool sets_source) {
    if (!sets_source) {
        return wanted;
    }
    const Result<ScaleChange> change = plan_scale(wanted, read_scale(api, path), api.has_set_device_info());
    if (!change) {
        return Error{change.error()};
    }
    if (change.value().needed) {
        if (const Result<void> made = set_scale_step(api, path, change.value().step); !made) {
            return Error{made.error()};
        }
    }
    return wanted;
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
    GetDpiScale packet = device_info_request<GetDpiScale>(path.sourceInfo.adapterId, path.sourceInfo.id);
    if (const Result<void> asked = ask_device_info(api, packet.header, DPI_SCALE_REQUEST); !asked) {
        return Error{asked.error()};
    }
    return ScaleSteps{packet.minimum, packet.current, packet.maximum};
}

Result<HdrState> read_hdr(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    const LUID& adapter = path.targetInfo.adapterId;
    const UINT32 id = path.targetInfo.id;
    GetAdvancedColorInfo2 newer = device_info_request<GetAdvancedColorInfo2>(adapter, id);
    if (ask_device_info(api, newer.header, ADVANCED_COLOR_INFO_2_REQUEST)) {
        return hdr_state(AdvancedColorInfo2Read{newer.bits.highDynamicRangeSupported != 0, newer.activeColorMode});
    }
    GetAdvancedColorInfo older = device_info_request<GetAdvancedColorInfo>(adapter, id);
    if (const Result<void> asked = ask_device_info(api, older.header, ADVANCED_COLOR_INFO_REQUEST); !asked) {
        return Error{asked.error()};  // the newer one failed as well
    }
    return hdr_state(
        AdvancedColorInfoRead{older.bits.advancedColorSupported != 0, older.bits.advancedColorEnabled != 0});
}

std::size_t set_wanted_settings(DisplayApi& api, DisplayPathSnapshot& snapshot, const WantedState& wanted,
                                const std::vector<const DISPLAYCONFIG_PATH_INFO*>& mode_paths, Outcomes& outcomes) {
    const std::vector<WantedSettings>& settings = wanted.settings;
    const Paths paths = setting_paths(api, snapshot, wanted, mode_paths);

    // The scaling: the last monitor of each source sets its value; then every monitor with the
    // key is read back, so that a clone group's earlier monitors see the value of the last.
    std::vector<std::optional<SourceKey>> sources;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        sources.push_back(settings[i].scale && paths[i] != nullptr ? std::optional(source_key(*paths[i]))
                                                                   : std::nullopt);
    }
    outcomes.scales.clear();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].scale) {
            outcomes.scales.push_back(paths[i] != nullptr
                                          ? set_scale(api, *paths[i], *settings[i].scale, sets_its_source(sources, i))
                                          : Result<std::uint16_t>(not_active()));
        }
    }
    for (std::size_t i = 0, next = 0; i < settings.size(); ++i) {
        if (settings[i].scale && outcomes.scales[next++]) {
            outcomes.scales[next - 1] = scale_outcome(*settings[i].scale, read_scale(api, *paths[i]));
        }
    }

    std::size_t switched = 0;
    outcomes.hdrs.clear();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].hdr) {
            outcomes.hdrs.push_back(paths[i] != nullptr ? set_hdr(api, *paths[i], *settings[i].hdr, switched)
                                                        : Result<bool>(not_active()));
        }
    }
    return switched;
}

}  // namespace veyra
