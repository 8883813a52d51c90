#pragma once

#include <windows.h>

#include <functional>

#include "common/resource_ids.hpp"
#include "common/result.hpp"
#include "tray/menu_events.hpp"
#include "watcher/timer_actions.hpp"

namespace veyra {

// Builds the tray icon with its menu ("Jetzt anwenden", "Aktuelle Anordnung übernehmen",
// separator, "Konfiguration bearbeiten", "Protokoll anzeigen", "Mit Windows starten", separator,
// "Beenden") and puts it into this thread's tray slot, replacing any icon there. "Mit Windows
// starten" is checked whenever the menu opens and autostart_checked says so. On failure nothing
// is kept.
Result<TrayMenuIds> create_tray(const std::function<bool()>& autostart_checked);

// Takes the icon out of the tray slot, if there is one, and removes it from the notification area.
void remove_tray();

// Makes the menu poll for the ids of a freshly built menu.
using MenuPollFactory = std::function<TimerAction(TrayMenuIds)>;

// The tray-start action, run once by its timer on the watcher window: builds the icon, and on
// success schedules the menu poll that the factory makes. A failure is logged; no retry.
void start_tray(HWND watcher_window, const MenuPollFactory& make_menu_poll,
                const std::function<bool()>& autostart_checked);

}  // namespace veyra
