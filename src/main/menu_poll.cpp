#include "main/menu_poll.hpp"

namespace veyra {

void poll_menu_events(MenuEventQueue& queue, const TrayMenuIds& ids, const MenuCommands& commands) {
    while (std::optional<MenuEvent> event = queue.try_pop()) {
        if (event->item_id == ids.apply_id) {
            commands.apply_now();
        } else if (event->item_id == ids.save_current_id) {
            commands.save_current();
        } else if (event->item_id == ids.edit_config_id) {
            commands.edit_config();
        } else if (event->item_id == ids.show_log_id) {
            commands.show_log();
        } else if (event->item_id == ids.autostart_id) {
            commands.toggle_autostart();
        } else if (event->item_id == ids.quit_id) {
            commands.quit();
        }
    }
}

}  // namespace veyra
