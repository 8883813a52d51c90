// A test build of veyra.exe whose display functions are user32's, except that the joint
// resolution change fails, so that the per-monitor fallback has to do the work for real.
#include <windows.h>

#include "display/display_api_win.hpp"
#include "main/run_win.hpp"

namespace veyra {
namespace {

// Passes calls on to the system's functions with arguments and results unchanged, except in
// SetDisplayConfig. What the program reads about the monitors is therefore the real state.
class FailingJointChange final : public DisplayApi {
public:
    LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) override {
        return real_.GetDisplayConfigBufferSizes(flags, path_count, mode_count);
    }
    LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                            DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology) override {
        return real_.QueryDisplayConfig(flags, path_count, paths, mode_count, modes, topology);
    }
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        return real_.DisplayConfigGetDeviceInfo(request);
    }
    bool has_set_device_info() const override { return real_.has_set_device_info(); }
    LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        return real_.DisplayConfigSetDeviceInfo(request);
    }
    LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32 mode_count,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) override {
        // This flag marks a call that brings its own paths and modes. It fails before the system
        // is asked, so the desktop stays as it was. A call without the flag, such as a switch to a
        // stored topology, still takes effect.
        if ((flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0) {
            return ERROR_GEN_FAILURE;
        }
        return real_.SetDisplayConfig(path_count, paths, mode_count, modes, flags);
    }
    BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) override {
        return real_.EnumDisplaySettingsExW(device, mode_number, mode, flags);
    }
    // Must stay a plain pass-through, since changes to a single device have to reach the real
    // desktop.
    LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags, LPVOID parameter) override {
        return real_.ChangeDisplaySettingsExW(device, mode, window, flags, parameter);
    }

private:
    // A reference, not owned: the system object has to outlive this one.
    DisplayApi& real_ = system_display_api();
};

}  // namespace
}  // namespace veyra

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Lives on this stack frame until run_veyra returns, whose result becomes the exit code.
    veyra::FailingJointChange display;
    return veyra::run_veyra(display);
}
