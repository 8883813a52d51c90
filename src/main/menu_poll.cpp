/*
 * Takes menu choices off the queue one at a time and runs the command each stands for, until the
 * queue is empty or a job holds the gate.
 */
#include "main/menu_poll.hpp"

namespace veyra {

void poll_menu_events(MenuEventQueue& queue, const TrayMenuIds& ids, const MenuCommands& commands, JobGate& gate) {
    // Asked before the pop, so an event is not taken out while its job could not start.
    while (!gate.busy()) {
        std::optional<MenuEvent> event = queue.try_pop();
        if (!event) {
            return;
        }
        if (event->item_id == ids.apply_id) {
            gate.run(commands.apply_now);
        } else if (event->item_id == ids.save_current_id) {
            gate.run(commands.save_current);
        } else if (event->item_id == ids.edit_config_id) {
            gate.run(commands.edit_config);  // it may save the configuration first
        } else if (event->item_id == ids.show_log_id) {
            // Needs no configuration, so it runs outside the gate, as the two below do.
            commands.show_log();
        } else if (event->item_id == ids.autostart_id) {
            commands.toggle_autostart();
        } else if (event->item_id == ids.quit_id) {
            commands.quit();
        }
    }
}

}  // namespace veyra
