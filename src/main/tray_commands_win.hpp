#pragma once

#include <memory>
#include <vector>

#include "main/app_state_win.hpp"
#include "tray/menu_events.hpp"
#include "tray/tray_icon_win.hpp"
#include "watcher/timer_actions.hpp"
#include "watcher/watcher_window_win.hpp"

namespace veyra {

// The menu poll of the tray menu with these ids: drains the menu events and carries out
// "Jetzt anwenden" (reload config.toml, then apply it), "Aktuelle Anordnung übernehmen" (reload
// it, then take the current layout into it and save), a row of "Anordnung" (reload it, make that
// layout the one in force for the connected monitors, then apply it), "Konfiguration bearbeiten"
// (save the running configuration when config.toml is missing, then open it in an editor),
// "Protokoll anzeigen" (open veyra.log so), "Mit Windows starten" (remove or write the Startup
// folder's shortcut) and "Beenden" (destroy the watcher window, which ends the program). It holds
// a share of the state for as long as it lives.
TimerAction make_menu_poll(std::shared_ptr<AppState> state, TrayMenuIds ids);

// The rows of "Anordnung" as the menu opens: the layouts of the running configuration that fit
// the monitors connected now, in file order, by the name they are shown by, the one in force
// with the radio check. None when there are no layouts or the monitors cannot be read.
std::vector<SubmenuRow> layout_rows(AppState& state);

// What the watcher window does with a request handed over by another start: "Aktuelle Anordnung
// übernehmen" and a layout by its name, each with its own line first and then as its menu row.
RequestAction make_request_action(std::shared_ptr<AppState> state);

}  // namespace veyra
