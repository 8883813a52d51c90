#include "display/monitors_win.hpp"

#include <array>
#include <cstring>

#include "common/text_convert.hpp"
#include "display/device_id.hpp"
#include "display/path_query_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

static_assert(sizeof(WCHAR) == sizeof(char16_t));

// A fixed WCHAR array as Windows filled it; copied, since WCHAR and char16_t are distinct types.
template <std::size_t N>
std::string fixed_wide_to_text(const WCHAR (&units)[N]) {
    std::array<char16_t, N> copy;
    std::memcpy(copy.data(), units, sizeof units);
    return wide_to_text(copy.data(), N);
}

}  // namespace

std::optional<DEVMODEW> current_display_mode(DisplayApi& api, const std::string& gdi_device_name) {
    const std::vector<char16_t> device = text_to_wide(gdi_device_name);
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!api.EnumDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device.data()), ENUM_CURRENT_SETTINGS, &mode, 0)) {
        return std::nullopt;
    }
    return mode;
}

std::optional<std::string> source_device_name(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    request.header.size = sizeof request;
    request.header.adapterId = path.sourceInfo.adapterId;
    request.header.id = path.sourceInfo.id;
    const LONG result = api.DisplayConfigGetDeviceInfo(&request.header);
    if (result != ERROR_SUCCESS) {
        write_log(log_text::SOURCE_NAME_FAILED, {std::to_string(result)});
        return std::nullopt;
    }
    return fixed_wide_to_text(request.viewGdiDeviceName);
}

std::optional<std::string> target_device_id(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    DISPLAYCONFIG_TARGET_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    request.header.size = sizeof request;
    request.header.adapterId = path.targetInfo.adapterId;
    request.header.id = path.targetInfo.id;
    const LONG result = api.DisplayConfigGetDeviceInfo(&request.header);
    if (result != ERROR_SUCCESS) {
        write_log(log_text::TARGET_NAME_FAILED, {std::to_string(result)});
        return std::nullopt;
    }
    return device_id_from_path(fixed_wide_to_text(request.monitorDevicePath));
}

DetectedDisplays detect_displays(DisplayApi& api) {
    DetectedDisplays displays;
    const std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        return displays;
    }
    displays.clone = shares_a_source(*snapshot);
    std::vector<DetectedMonitor>& monitors = displays.monitors;
    // Every active path counts, also several of one clone group sharing a source.
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot->paths) {
        std::optional<std::string> id = target_device_id(api, path);
        if (!id) {
            continue;
        }
        const std::optional<std::string> name = source_device_name(api, path);
        if (!name) {
            continue;
        }
        DetectedMonitor monitor{std::move(*id), 0, 0};
        if (const std::optional<DEVMODEW> mode = current_display_mode(api, *name)) {
            monitor.width = mode->dmPelsWidth;
            monitor.height = mode->dmPelsHeight;
        }
        monitors.push_back(std::move(monitor));
    }
    return displays;
}

std::vector<DetectedMonitor> detect_monitors(DisplayApi& api) {
    return detect_displays(api).monitors;
}

}  // namespace veyra
