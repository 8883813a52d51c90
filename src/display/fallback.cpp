/*
 * Changes one monitor's mode through GDI. The path yields the source's device name, the name
 * yields the current DEVMODEW, and the wanted values are written over that record before it goes
 * back to Windows. Each step needs the result of the one before, so a failure ends the work with
 * nothing changed.
 */
#include "display/fallback.hpp"

#include <string>

#include "common/text_convert.hpp"
#include "display/monitors.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

DWORD orientation_of(std::uint16_t degrees) {
    switch (degrees) {
        case 90: return DMDO_90;
        case 180: return DMDO_180;
        case 270: return DMDO_270;
        // Takes 0 and also any value that is not one of the three above.
        default: return DMDO_DEFAULT;
    }
}

}  // namespace

std::optional<Result<void>> change_resolution_per_monitor(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                                                          const DisplayMode& wanted) {
    const std::optional<std::string> name = source_device_name(api, path);
    // An empty result, unlike an error, carries no text for the caller, because source_device_name
    // has already logged the failure.
    if (!name) {
        return std::nullopt;
    }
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

    const std::vector<char16_t> device = text_to_wide(*name);
    // CDS_UPDATEREGISTRY without CDS_NORESET both stores the mode and applies it during this call.
    const LONG result = api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device.data()), &mode, nullptr,
                                                     CDS_UPDATEREGISTRY, nullptr);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        return Result<void>();
    }
    // DISP_CHANGE_RESTART counts as failure too: the size is not in effect now.
    return Result<void>(Error{fill(log_text::CHANGE_SETTINGS_FAILED,
                                   {*name, mode_text(wanted), "DISP_CHANGE(" + std::to_string(result) + ")"})});
}

}  // namespace veyra
