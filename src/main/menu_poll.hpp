#pragma once

#include <functional>

#include "tray/menu_events.hpp"
#include "watcher/job_gate.hpp"

namespace veyra {

// What the tray commands do; main composes them.
struct MenuCommands {
    std::function<void()> apply_now;
    std::function<void()> save_current;
    std::function<void()> edit_config;
    std::function<void()> show_log;
    std::function<void()> toggle_autostart;
    std::function<void()> quit;
};

// Handles every queued menu event in this one run, in the order the choices were made: an
// event whose id equals one of the ids (byte for byte) runs that row's command (apply_id
// apply_now, edit_config_id edit_config, autostart_id toggle_autostart, and so on), any other
// is dropped without a trace. Quitting does not stop the run: events queued after it are still
// handled. The commands that use the configuration (apply_now, save_current, edit_config) each
// run as a job of the gate; while a job runs (a poll dispatched inside it), no event is taken:
// they wait in the queue for a later poll.
void poll_menu_events(MenuEventQueue& queue, const TrayMenuIds& ids, const MenuCommands& commands, JobGate& gate);

}  // namespace veyra
