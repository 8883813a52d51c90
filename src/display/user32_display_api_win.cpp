/*
 * Passes the DisplayApi interface on to the Windows display functions of the same names, with
 * arguments and return codes unchanged. DisplayConfigSetDeviceInfo is the exception: it is looked
 * up by name at run time, because a static import would keep the program from loading where user32
 * does not export it. The one object behind system_display_api keeps the looked-up pointer, and
 * callers can ask has_set_device_info before they use it.
 */
#include "display/display_api_win.hpp"

namespace veyra {
namespace {

using SetDeviceInfoFunction = LONG(WINAPI*)(DISPLAYCONFIG_DEVICE_INFO_HEADER*);

// user32's DisplayConfigSetDeviceInfo, or nothing where user32 lacks it (Wine 8).
SetDeviceInfoFunction find_set_device_info() {
    // GetModuleHandleW adds no reference to the module, so there is no FreeLibrary to pair with
    // it.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");  // loaded: veyra imports from it
    const FARPROC found = user32 != nullptr ? GetProcAddress(user32, "DisplayConfigSetDeviceInfo") : nullptr;
    // Through void (*)(), which converts to any function pointer without a cast warning.
    return reinterpret_cast<SetDeviceInfoFunction>(reinterpret_cast<void (*)()>(found));
}

class SystemDisplayApi final : public DisplayApi {
public:
    LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) override {
        // The leading :: selects the Windows function; without it the name would find this member
        // again and recurse without end.
        return ::GetDisplayConfigBufferSizes(flags, path_count, mode_count);
    }
    LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                            DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology) override {
        return ::QueryDisplayConfig(flags, path_count, paths, mode_count, modes, topology);
    }
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        return ::DisplayConfigGetDeviceInfo(request);
    }
    bool has_set_device_info() const override { return set_device_info_ != nullptr; }
    LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        // A missing export becomes an ordinary error code here, so callers that check the result
        // need no separate path for it.
        return set_device_info_ != nullptr ? set_device_info_(request) : ERROR_PROC_NOT_FOUND;
    }
    LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32 mode_count,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) override {
        return ::SetDisplayConfig(path_count, paths, mode_count, modes, flags);
    }
    BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) override {
        return ::EnumDisplaySettingsExW(device, mode_number, mode, flags);
    }
    LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags, LPVOID parameter) override {
        return ::ChangeDisplaySettingsExW(device, mode, window, flags, parameter);
    }

private:
    SetDeviceInfoFunction set_device_info_ = find_set_device_info();
};

}  // namespace

DisplayApi& system_display_api() {
    // Built on the first call, and only once even if several threads arrive together.
    static SystemDisplayApi api;
    return api;
}

}  // namespace veyra
