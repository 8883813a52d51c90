#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/spin_lock.hpp"

namespace veyra {

// One choice made in the tray menu: the id of the chosen command item, and for a row of a
// submenu the value that row was shown with.
struct MenuEvent {
    std::string item_id;
    std::string value{};
};

// The ids of the tray menu's commands, as the menu handed them out.
struct TrayMenuIds {
    std::string apply_id;         // "Jetzt anwenden"
    std::string save_current_id;  // "Aktuelle Anordnung übernehmen"
    std::string edit_config_id;   // "Konfiguration bearbeiten"
    std::string show_log_id;      // "Protokoll anzeigen"
    std::string autostart_id;     // "Mit Windows starten"
    std::string quit_id;          // "Beenden"
    std::string layout_id{};      // a row of the submenu "Anordnung", the layout's shown name as value
};

// First in, first out, safe for use from several threads; never blocks its reader.
class MenuEventQueue {
public:
    void push(MenuEvent event);
    // The oldest event, or nothing at once when the queue is empty.
    std::optional<MenuEvent> try_pop();

private:
    SpinLock lock_;
    std::vector<MenuEvent> events_;  // oldest first; a few at a time, so the front is cheap to take
};

// The process's queue, filled by the tray menu and drained by the menu poll.
MenuEventQueue& menu_event_queue();

}  // namespace veyra
