#include "tray/tray.hpp"

namespace veyra {

// Stand-in until the tray icon exists: the timer is stopped so that the action runs once.
void start_tray(AppState& state) {
    (void)KillTimer(state.watcher_window, TRAY_START_TIMER_ID);
}

void remove_tray() {}

}  // namespace veyra
