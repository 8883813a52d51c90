#include "watcher/running_instance_win.hpp"

#include "common/handles_win.hpp"
#include "watcher/watcher_window_win.hpp"

namespace veyra {
namespace {

constexpr DWORD LOOK_AGAIN_MS = 20;

bool lock_held() {
    const unique_handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, SINGLE_INSTANCE_MUTEX_NAME));
    // A mutex this user may not open is held all the same.
    return mutex || GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

FoundWatcher find_watcher_window(unsigned wait_ms) {
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
        // The window first: a veyra that ends loses its window before its lock.
        if (const HWND window = FindWindowW(WATCHER_WINDOW_CLASS, WATCHER_WINDOW_TITLE)) {
            return {WatcherSearch::Found, window};
        }
        if (!lock_held()) {
            return {WatcherSearch::NoneRunning, nullptr};
        }
        if (GetTickCount64() >= deadline) {
            return {WatcherSearch::NoWindowInTime, nullptr};
        }
        Sleep(LOOK_AGAIN_MS);
    }
}

}  // namespace veyra
