// A test build of veyra.exe whose display functions are user32's, except for one call that
// fails, chosen by the environment of the process:
//   VEYRA_FAIL_CALL    the call: GetDisplayConfigBufferSizes, QueryDisplayConfig,
//                      DisplayConfigGetDeviceInfo(TargetName), DisplayConfigGetDeviceInfo(SourceName),
//                      SetDisplayConfig(topology), SetDisplayConfig(supplied),
//                      EnumDisplaySettingsExW or ChangeDisplaySettingsExW
//   VEYRA_FAIL_AT      which call of it fails, counted from 1 (default 1); the others pass
//   VEYRA_FAIL_RESULT  the result the failing call returns (default 31, ERROR_GEN_FAILURE);
//                      EnumDisplaySettingsExW returns FALSE
// A failing call does not reach Windows, so it leaves every output as it was given. An unknown
// call name ends the process with exit code 2 before anything runs.
#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "display/display_api_win.hpp"
#include "main/run_win.hpp"

namespace veyra {
namespace {

std::wstring environment_value(const wchar_t* name) {
    wchar_t buffer[256];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

long environment_number(const wchar_t* name, long fallback) {
    const std::wstring text = environment_value(name);
    return text.empty() ? fallback : std::wcstol(text.c_str(), nullptr, 10);
}

enum class Call {
    BufferSizes,
    Query,
    TargetName,
    SourceName,
    SetTopology,
    SetSupplied,
    EnumSettings,
    ChangeSettings,
    Unknown,
};

Call call_named(const std::wstring& name) {
    const std::pair<const wchar_t*, Call> names[] = {
        {L"GetDisplayConfigBufferSizes", Call::BufferSizes},
        {L"QueryDisplayConfig", Call::Query},
        {L"DisplayConfigGetDeviceInfo(TargetName)", Call::TargetName},
        {L"DisplayConfigGetDeviceInfo(SourceName)", Call::SourceName},
        {L"SetDisplayConfig(topology)", Call::SetTopology},
        {L"SetDisplayConfig(supplied)", Call::SetSupplied},
        {L"EnumDisplaySettingsExW", Call::EnumSettings},
        {L"ChangeDisplaySettingsExW", Call::ChangeSettings},
    };
    for (const auto& [text, call] : names) {
        if (name == text) {
            return call;
        }
    }
    return Call::Unknown;
}

class FailingCall final : public DisplayApi {
public:
    FailingCall(Call call, long at, LONG result) : call_(call), at_(at), result_(result) {}

    LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) override {
        if (fails(Call::BufferSizes)) {
            return result_;
        }
        return real_.GetDisplayConfigBufferSizes(flags, path_count, mode_count);
    }
    LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                            DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology) override {
        if (fails(Call::Query)) {
            return result_;
        }
        return real_.QueryDisplayConfig(flags, path_count, paths, mode_count, modes, topology);
    }
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        // Only the two name requests are counted; the other types pass.
        const bool target = request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
        const bool source = request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        if ((target && fails(Call::TargetName)) || (source && fails(Call::SourceName))) {
            return result_;
        }
        return real_.DisplayConfigGetDeviceInfo(request);
    }
    bool has_set_device_info() const override { return real_.has_set_device_info(); }
    LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        return real_.DisplayConfigSetDeviceInfo(request);
    }
    LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32 mode_count,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) override {
        const bool supplied = (flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0;
        if (fails(supplied ? Call::SetSupplied : Call::SetTopology)) {
            return result_;
        }
        return real_.SetDisplayConfig(path_count, paths, mode_count, modes, flags);
    }
    BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) override {
        if (fails(Call::EnumSettings)) {
            return FALSE;
        }
        return real_.EnumDisplaySettingsExW(device, mode_number, mode, flags);
    }
    LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags, LPVOID parameter) override {
        if (fails(Call::ChangeSettings)) {
            return result_;
        }
        return real_.ChangeDisplaySettingsExW(device, mode, window, flags, parameter);
    }

private:
    // Counts the calls of the chosen kind; true for the one that is to fail.
    bool fails(Call call) { return call == call_ && ++seen_ == at_; }

    DisplayApi& real_ = system_display_api();
    Call call_;
    long at_;
    LONG result_;
    long seen_ = 0;
};

}  // namespace
}  // namespace veyra

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const veyra::Call call = veyra::call_named(veyra::environment_value(L"VEYRA_FAIL_CALL"));
    if (call == veyra::Call::Unknown) {
        return 2;
    }
    veyra::FailingCall display(call, veyra::environment_number(L"VEYRA_FAIL_AT", 1),
                               static_cast<LONG>(veyra::environment_number(L"VEYRA_FAIL_RESULT", ERROR_GEN_FAILURE)));
    return veyra::run_veyra(display);
}
