#pragma once

#include "logging/log_messages.hpp"

namespace veyra {

// How long "--quit" waits for the running instance's window, and then for it to end.
inline constexpr unsigned QUIT_WAIT_MS = 5000;

// What a request to end the instance in the tray came to.
enum class QuitOutcome {
    NoneRunning,  // no watcher window of veyra's was found, and no veyra holds the lock
    Ended,        // its process ended within QUIT_WAIT_MS
    NotEnded,     // it still ran after that, or held the lock without a window for as long
};

// The exit code of "--quit": 0 when no veyra runs any more, 1 when the instance did not end.
int quit_exit_code(QuitOutcome outcome);

// The one line the quitting process logs for the outcome; nothing when the instance ended.
const LineText* quit_outcome_line(QuitOutcome outcome);

// Asks the instance that runs in the tray to end (quit_request_win.cpp): finds its watcher
// window (waiting up to QUIT_WAIT_MS for it while a veyra holds the lock without one), posts it
// the registered quit message and waits up to QUIT_WAIT_MS for its process. Logs nothing itself.
QuitOutcome request_quit();

}  // namespace veyra
