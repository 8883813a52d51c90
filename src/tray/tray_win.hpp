#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "common/resource_ids.hpp"
#include "common/result.hpp"
#include "tray/menu_events.hpp"
#include "tray/tray_icon_win.hpp"

namespace veyra {

// What the tray asks each time its menu opens.
struct TrayQuestions {
    std::function<bool()> autostart_checked;                 // "Mit Windows starten" checked
    std::function<std::vector<SubmenuRow>()> layout_rows{};  // the rows of "Anordnung"
};

// Builds the tray icon with its menu ("Jetzt anwenden", "Aktuelle Anordnung übernehmen", the
// submenu "Anordnung", separator, "Konfiguration bearbeiten", "Protokoll anzeigen", "Mit Windows
// starten", separator, "Beenden") and puts it into this thread's tray slot, replacing any icon
// there. Whenever the menu opens, "Mit Windows starten" is checked as autostart_checked says, and
// "Anordnung" gets the rows of layout_rows (greyed with none). On failure nothing is kept.
Result<TrayMenuIds> create_tray(const TrayQuestions& questions);

// Takes the icon out of the tray slot, if there is one, and removes it from the notification area.
void remove_tray();

// The tray-start action, run once by its timer on the watcher window: builds the icon and gives
// its menu's ids, for the menu poll. A failure is logged; no retry.
std::optional<TrayMenuIds> start_tray(HWND watcher_window, const TrayQuestions& questions);

}  // namespace veyra
