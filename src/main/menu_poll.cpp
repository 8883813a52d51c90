#include "main/menu_poll.hpp"

namespace veyra {

void poll_menu_events(MenuEventQueue& queue, const TrayMenuIds& ids, const MenuCommands& commands, JobGate& gate) {
    while (!gate.busy()) {
        std::optional<MenuEvent> event = queue.try_pop();
        if (!event) {
            return;
        }
        if (event->item_id == ids.apply_id) {
            gate.run(commands.apply_now);
        } else if (event->item_id == ids.save_current_id) {
            gate.run(commands.save_current);
        } else if (event->item_id == ids.quit_id) {
            commands.quit();
        }
    }
}

}  // namespace veyra
