#include "watcher/watcher_window_win.hpp"

#include <dbt.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/error_text_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"
#include "watcher/job_gate.hpp"
#include "watcher/timer_ids.hpp"

namespace veyra {
namespace {

// {E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}; the MinGW headers do not define it.
constexpr GUID GUID_DEVINTERFACE_MONITOR = {
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

void subscribe_to_monitor_notifications(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_MONITOR;
    // Kept until the process ends: notifications are wanted for the window's whole life.
    const HDEVNOTIFY notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (notification == nullptr || notification == INVALID_HANDLE_VALUE) {
        write_log(log_text::NOTIFICATIONS_FAILED);
    } else {
        write_log(log_text::NOTIFICATIONS_REGISTERED);
    }
}

// (Re)starts the debounce timer; during a job, once when the job has ended, so that the apply
// it brings comes 2000 ms after the running one and never inside it.
void restart_debounce(HWND window) {
    thread_job_gate().when_free(FollowUp::RestartDebounce,
                                [window] { (void)SetTimer(window, DEBOUNCE_TIMER_ID, DEBOUNCE_DELAY_MS, nullptr); });
}

// Set once the window exists; 0 (no message) until then or when it could not be registered.
UINT quit_request_message = 0;

// Posted to the window itself: requests wait. A request comes with a message sent from another
// process, which may arrive while a job waits in a call; its job starts from the message loop.
constexpr UINT RUN_REQUESTS_MESSAGE = WM_APP + 1;

// The requests taken and not yet run, and what runs them; the main thread's.
std::vector<InstanceRequest> pending_requests;
RequestAction run_request;

void run_pending_requests(HWND window) {
    JobGate& gate = thread_job_gate();
    if (gate.busy()) {
        gate.when_free(FollowUp::RunRequests, [window] { (void)PostMessageW(window, RUN_REQUESTS_MESSAGE, 0, 0); });
        return;
    }
    while (!pending_requests.empty()) {
        InstanceRequest request = std::move(pending_requests.front());
        pending_requests.erase(pending_requests.begin());
        (void)gate.run([&] { run_request(request); });
    }
}

}  // namespace

static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);
static_assert(sizeof(WNDCLASSEXW) == 80);

Result<HWND> create_watcher_window(TimerAction debounce_action, RequestAction request_action) {
    // The last error is cleared before each call that reports through it, so that a failure
    // which sets none (a window refused by a hook) does not show an earlier call's error.
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (instance == nullptr) {
        const DWORD error = GetLastError();
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"GetModuleHandleW"}))};
    }

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &watcher_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = WATCHER_WINDOW_CLASS;
    (void)RegisterClassExW(&window_class);  // a failure shows in CreateWindowExW

    SetLastError(ERROR_SUCCESS);
    const HWND window = CreateWindowExW(0, WATCHER_WINDOW_CLASS, WATCHER_WINDOW_TITLE, 0, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    if (window == nullptr) {
        const DWORD error = GetLastError();
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"CreateWindowExW"}))};
    }

    register_timer_action(DEBOUNCE_TIMER_ID, std::move(debounce_action));
    run_request = std::move(request_action);
    quit_request_message = RegisterWindowMessageW(QUIT_REQUEST_MESSAGE);
    subscribe_to_monitor_notifications(window);
    return window;
}

void register_timer_action(std::uintptr_t id, TimerAction action) {
    thread_timer_actions().store(id, std::move(action));
}

void schedule_timer_action(HWND window, std::uintptr_t id, UINT interval_ms, TimerAction action) {
    register_timer_action(id, std::move(action));
    (void)SetTimer(window, id, interval_ms, nullptr);
}

LRESULT CALLBACK watcher_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == quit_request_message && message != 0) {
        // The message's identity is the whole request: its parameters are not looked at.
        write_log(log_text::QUIT_REQUESTED);
        // As "Beenden": a running job ends first. An open tray menu runs a loop of its own, which
        // would take the quit message meant for the program's loop (Wine's drops it): the menu is
        // closed first. The window's WM_DESTROY ends the message loop.
        thread_job_gate().when_free(FollowUp::EndProgram, [window] {
            (void)EndMenu();
            (void)DestroyWindow(window);
        });
        return 0;
    }
    switch (message) {
        case WM_DEVICECHANGE:
            // Any arrival or removal counts: the lParam is not examined.
            if (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) {
                write_log(log_text::MONITORS_CHANGED);
                restart_debounce(window);
            }
            return TRUE;
        case WM_POWERBROADCAST:
            // After sleep Windows may have put its own arrangement back without any monitor
            // notification: enforce again, through the same debounce, so that a resume that
            // also brings notifications gives one apply.
            if (wparam == PBT_APMRESUMEAUTOMATIC) {
                write_log(log_text::RESUMED);
                restart_debounce(window);
                return TRUE;
            }
            return DefWindowProcW(window, message, wparam, lparam);
        case WM_TIMER:
            if (wparam == DEBOUNCE_TIMER_ID) {
                (void)KillTimer(window, DEBOUNCE_TIMER_ID);
                // Dispatched inside a running job (its own apply among them, whose action is out
                // of the table meanwhile): the apply waits for the job's end.
                if (thread_job_gate().busy()) {
                    restart_debounce(window);
                    return 0;
                }
            }
            (void)thread_timer_actions().run(wparam);
            return 0;
        case WM_COPYDATA: {
            // The data's type and size, and a layout's name: nothing else of the message counts.
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            std::optional<InstanceRequest> request =
                data != nullptr && run_request ? read_request(data->dwData, data->lpData, data->cbData) : std::nullopt;
            if (!request) {
                return FALSE;
            }
            pending_requests.push_back(std::move(*request));
            (void)PostMessageW(window, RUN_REQUESTS_MESSAGE, 0, 0);
            return TRUE;
        }
        case RUN_REQUESTS_MESSAGE:
            run_pending_requests(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace veyra
