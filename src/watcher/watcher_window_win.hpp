#pragma once

#include <windows.h>

#include <cstdint>

#include "common/result.hpp"
#include "watcher/timer_actions.hpp"

namespace veyra {

inline constexpr wchar_t WATCHER_WINDOW_CLASS[] = L"VeyraWatcherWindow";
inline constexpr wchar_t WATCHER_WINDOW_TITLE[] = L"veyra";
// The registered message that asks the watcher window to end the program ("--quit").
inline constexpr wchar_t QUIT_REQUEST_MESSAGE[] = L"veyra.quit-request";

// Creates the hidden watcher window, stores the debounce action under timer id 1 and
// subscribes to monitor notifications. The window ends the program on QUIT_REQUEST_MESSAGE.
// The error is the failed call's text (failed_call_text).
Result<HWND> create_watcher_window(TimerAction debounce_action);

// Stores the action under the id in this thread's table, replacing any action there.
void register_timer_action(std::uintptr_t id, TimerAction action);

// Stores the action and starts the window's timer with that id.
void schedule_timer_action(HWND window, std::uintptr_t id, UINT interval_ms, TimerAction action);

LRESULT CALLBACK watcher_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace veyra
