#include "display/display_api_win.hpp"

namespace veyra {
namespace {

class SystemDisplayApi final : public DisplayApi {
public:
    LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) override {
        return ::GetDisplayConfigBufferSizes(flags, path_count, mode_count);
    }
    LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                            DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology) override {
        return ::QueryDisplayConfig(flags, path_count, paths, mode_count, modes, topology);
    }
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        return ::DisplayConfigGetDeviceInfo(request);
    }
    LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32 mode_count,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) override {
        return ::SetDisplayConfig(path_count, paths, mode_count, modes, flags);
    }
    BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) override {
        return ::EnumDisplaySettingsExW(device, mode_number, mode, flags);
    }
    LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                                  LPVOID parameter) override {
        return ::ChangeDisplaySettingsExW(device, mode, window, flags, parameter);
    }
};

}  // namespace

DisplayApi& system_display_api() {
    static SystemDisplayApi api;
    return api;
}

}  // namespace veyra
