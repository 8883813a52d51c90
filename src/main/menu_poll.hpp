#pragma once

#include <functional>

#include "tray/menu_events.hpp"
#include "watcher/job_gate.hpp"

namespace veyra {

// What the tray commands do; main composes them.
struct MenuCommands {
    std::function<void()> apply_now;
    std::function<void()> save_current;
    std::function<void()> quit;
};

// Handles every queued menu event in this one run, in the order the choices were made: an
// event whose id equals apply_id (byte for byte) runs apply_now, one equal to save_current_id
// runs save_current, one equal to quit_id runs quit, any other is dropped without a trace. Quitting does not stop the run: events queued after it
// are still handled. apply_now and save_current each run as a job of the gate; while a job runs
// (a poll dispatched inside it), no event is taken: they wait in the queue for a later poll.
void poll_menu_events(MenuEventQueue& queue, const TrayMenuIds& ids, const MenuCommands& commands, JobGate& gate);

}  // namespace veyra
