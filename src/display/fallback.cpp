#include "display/fallback.hpp"

#include <string>

#include "common/text_convert.hpp"
#include "display/monitors.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

std::optional<Result<void>> change_resolution_per_monitor(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                                                          std::uint32_t width, std::uint32_t height) {
    const std::optional<std::string> name = source_device_name(api, path);
    if (!name) {
        return std::nullopt;
    }
    std::optional<DEVMODEW> current = current_display_mode(api, *name);
    if (!current) {
        return Result<void>(Error{fill(log_text::CURRENT_MODE_FAILED, {*name})});
    }
    DEVMODEW& mode = *current;
    // Replacing dmFields marks only the size as changed; refresh rate, depth and position stay.
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;

    const std::vector<char16_t> device = text_to_wide(*name);
    const LONG result = api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device.data()), &mode, nullptr,
                                                     CDS_UPDATEREGISTRY, nullptr);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        return Result<void>();
    }
    // DISP_CHANGE_RESTART counts as failure too: the size is not in effect now.
    return Result<void>(Error{fill(log_text::CHANGE_SETTINGS_FAILED,
                                   {*name, std::to_string(width), std::to_string(height),
                                    "DISP_CHANGE(" + std::to_string(result) + ")"})});
}

}  // namespace veyra
