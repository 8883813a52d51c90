// A test build of veyra.exe whose display call dispatches messages while it runs
// (nested_trigger.hpp), so that an end-to-end run can hand the program a trigger inside an apply.
#include <windows.h>
#include <dbt.h>

#include <iterator>
#include <string>

#include "nested_trigger.hpp"
#include "main/run_win.hpp"
#include "scripted_display_api.hpp"
#include "watcher/timer_ids.hpp"
#include "watcher/watcher_window_win.hpp"

namespace {

std::wstring environment_value(const wchar_t* name) {
    wchar_t buffer[256];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// Dispatches this thread's messages until the time has passed; a quit message is left for the
// program's own loop.
void dispatch_messages_for(DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    namespace nested = veyra::tests::nested_trigger;
    using veyra::tests::DisplayFunction;
    veyra::tests::ScriptedDisplayApi display;
    display.add_monitor(nested::MONITOR_PATH, nested::GDI_NAME, nested::WIDTH, nested::HEIGHT);
    display.set_display_config_result = [](const veyra::tests::DisplayCall& call) {
        return (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0 ? LONG{ERROR_GEN_FAILURE} : LONG{ERROR_SUCCESS};
    };

    const std::wstring message = environment_value(L"VEYRA_NESTED_MESSAGE");
    UINT sent = 0;
    WPARAM wparam = 0;
    if (message == L"timer") {
        sent = WM_TIMER;
        wparam = veyra::DEBOUNCE_TIMER_ID;
    } else if (message == L"arrival") {
        sent = WM_DEVICECHANGE;
        wparam = DBT_DEVICEARRIVAL;
    } else if (message == L"resume") {
        sent = WM_POWERBROADCAST;
        wparam = PBT_APMRESUMEAUTOMATIC;
    } else if (message == L"quit") {
        sent = RegisterWindowMessageW(veyra::QUIT_REQUEST_MESSAGE);
    } else if (message != L"none") {
        return 2;
    }
    const std::wstring wait = environment_value(L"VEYRA_NESTED_WAIT_MS");
    const DWORD wait_ms = wait.empty() ? 0 : static_cast<DWORD>(std::stoul(wait));

    bool handed = false;
    display.on_call = [&](DisplayFunction function) {
        if (function != DisplayFunction::ChangeDisplaySettingsExW || handed) {
            return;
        }
        handed = true;  // once: the apply the trigger brings takes this route too
        if (sent != 0) {
            // On the same thread, as a message sent by another one is handled while a call waits.
            (void)SendMessageW(FindWindowW(veyra::WATCHER_WINDOW_CLASS, veyra::WATCHER_WINDOW_TITLE), sent, wparam, 0);
        }
        dispatch_messages_for(wait_ms);
    };
    return veyra::run_veyra(display);
}
