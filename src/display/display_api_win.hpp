#pragma once

#include <windows.h>

#include "display/device_info_win.hpp"

namespace veyra {

// The records pass between Windows and the program byte for byte, in these layouts.
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);
static_assert(sizeof(DEVMODEW) == 220);

// The Windows display configuration functions the program calls, and nothing else of user32's
// display API. Every display module calls Windows only through this interface, so tests can
// feed recorded records and chosen result codes. Each member but has_set_device_info has the
// signature of its user32 namesake.
class DisplayApi {
public:
    virtual ~DisplayApi() = default;

    virtual LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) = 0;
    virtual LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths,
                                    UINT32* mode_count, DISPLAYCONFIG_MODE_INFO* modes,
                                    DISPLAYCONFIG_TOPOLOGY_ID* topology) = 0;
    virtual LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) = 0;
    // Whether user32 has DisplayConfigSetDeviceInfo, which is looked up at run time: Wine 8 lacks
    // it, and a program that imports it is ended at its first call there. Without it, the call
    // returns ERROR_PROC_NOT_FOUND and reaches nothing.
    virtual bool has_set_device_info() const = 0;
    virtual LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) = 0;
    virtual LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32 mode_count,
                                  DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) = 0;
    virtual BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) = 0;
    virtual LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                                          LPVOID parameter) = 0;
};

// The real functions of user32.
DisplayApi& system_display_api();

}  // namespace veyra
