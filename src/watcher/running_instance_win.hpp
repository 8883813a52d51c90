#pragma once

#include <windows.h>

namespace veyra {

// Held by the veyra that runs, from its start to its end; its watcher window comes only after the
// start apply.
inline constexpr wchar_t SINGLE_INSTANCE_MUTEX_NAME[] = L"veyra_single_instance_mutex";

enum class WatcherSearch {
    Found,           // the watcher window is there
    NoneRunning,     // no window, and no veyra holds the lock (any more)
    NoWindowInTime,  // a veyra holds the lock but showed no window within the wait
};

struct FoundWatcher {
    WatcherSearch outcome = WatcherSearch::NoneRunning;
    HWND window = nullptr;  // only when found
};

// Finds the watcher window of the veyra that runs. While there is none but the lock is held (a
// veyra still in its start apply, or a one-shot run), looks again every few milliseconds for up
// to wait_ms, until the window appears or the lock goes. Takes no lock itself.
FoundWatcher find_watcher_window(unsigned wait_ms);

}  // namespace veyra
