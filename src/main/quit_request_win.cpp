#include "main/quit_request.hpp"

#include <windows.h>

#include "common/handles_win.hpp"
#include "watcher/running_instance_win.hpp"
#include "watcher/watcher_window_win.hpp"

namespace veyra {

QuitOutcome request_quit() {
    const FoundWatcher found = find_watcher_window(QUIT_WAIT_MS);
    if (found.outcome == WatcherSearch::NoneRunning) {
        return QuitOutcome::NoneRunning;
    }
    if (found.outcome == WatcherSearch::NoWindowInTime) {
        return QuitOutcome::NotEnded;
    }
    const HWND window = found.window;
    DWORD process_id = 0;
    (void)GetWindowThreadProcessId(window, &process_id);
    const unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
    // A window gone meanwhile fails the post; its process is on its way out, and the wait shows it.
    (void)PostMessageW(window, RegisterWindowMessageW(QUIT_REQUEST_MESSAGE), 0, 0);
    if (process) {
        return WaitForSingleObject(process.get(), QUIT_WAIT_MS) == WAIT_OBJECT_0 ? QuitOutcome::Ended
                                                                                 : QuitOutcome::NotEnded;
    }
    // Without a handle on the process (it ended before it could be opened), its window stands for it.
    const ULONGLONG deadline = GetTickCount64() + QUIT_WAIT_MS;
    while (IsWindow(window)) {
        if (GetTickCount64() >= deadline) {
            return QuitOutcome::NotEnded;
        }
        Sleep(20);
    }
    return QuitOutcome::Ended;
}

}  // namespace veyra
