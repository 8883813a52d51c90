#pragma once

#include <memory>

#include "main/app_state_win.hpp"
#include "tray/menu_events.hpp"
#include "watcher/timer_actions.hpp"

namespace veyra {

// The menu poll of the tray menu with these ids: drains the menu events and carries out
// "Jetzt anwenden" (reload config.toml, then apply it), "Aktuelle Anordnung übernehmen" (reload
// it, then take the current layout into it and save), "Konfiguration bearbeiten" (save the
// running configuration when config.toml is missing, then open it in an editor), "Protokoll
// anzeigen" (open veyra.log so), "Mit Windows starten" (remove or write the Startup folder's
// shortcut) and "Beenden" (destroy the watcher window, which ends the program). It holds a share
// of the state for as long as it lives.
TimerAction make_menu_poll(std::shared_ptr<AppState> state, TrayMenuIds ids);

}  // namespace veyra
