#pragma once

#include <cstddef>
#include <cstdint>

namespace veyra {

// Every window timer of the program runs on the watcher window; this is the one list of them.
struct WindowTimer {
    std::uintptr_t id;
    unsigned interval_ms;
};

inline constexpr WindowTimer DEBOUNCE_TIMER{1, 2000};    // restarted by every monitor arrival or removal
inline constexpr WindowTimer MENU_POLL_TIMER{2, 150};    // periodic, once the tray icon exists
inline constexpr WindowTimer TRAY_START_TIMER{3, 4000};  // once, after start-up

inline constexpr WindowTimer WINDOW_TIMERS[] = {DEBOUNCE_TIMER, MENU_POLL_TIMER, TRAY_START_TIMER};

inline constexpr std::uintptr_t DEBOUNCE_TIMER_ID = DEBOUNCE_TIMER.id;
inline constexpr unsigned DEBOUNCE_DELAY_MS = DEBOUNCE_TIMER.interval_ms;
inline constexpr std::uintptr_t MENU_POLL_TIMER_ID = MENU_POLL_TIMER.id;
inline constexpr unsigned MENU_POLL_INTERVAL_MS = MENU_POLL_TIMER.interval_ms;
inline constexpr std::uintptr_t TRAY_START_TIMER_ID = TRAY_START_TIMER.id;
inline constexpr unsigned TRAY_START_DELAY_MS = TRAY_START_TIMER.interval_ms;

// One id names one action in the timer table: two timers sharing an id would replace each other.
constexpr bool window_timer_ids_are_distinct() {
    constexpr std::size_t count = sizeof WINDOW_TIMERS / sizeof WINDOW_TIMERS[0];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (WINDOW_TIMERS[i].id == WINDOW_TIMERS[j].id) {
                return false;
            }
        }
    }
    return true;
}
static_assert(window_timer_ids_are_distinct(), "every window timer needs an id of its own");

}  // namespace veyra
