/*
 * Builds the tray menu with its icon and keeps the icon in a per-thread slot until it is removed
 * or replaced. start_tray stops its timer, then has create_tray load the icon, fill the menu and
 * hand both to TrayIcon::create. The item ids go back to the caller, since queued menu events
 * carry them.
 */
#include "tray/tray_win.hpp"

#include <memory>
#include <utility>

#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"
#include "tray/tray_icon_win.hpp"
#include "watcher/timer_ids.hpp"

namespace veyra {
namespace {

// At most one icon per thread, used on the main thread only; an icon still here when the
// thread ends goes with it.
std::unique_ptr<TrayIcon>& tray_slot() {
    thread_local std::unique_ptr<TrayIcon> slot;
    return slot;
}

}  // namespace

Result<TrayMenuIds> create_tray(const TrayQuestions& questions) {
    Result<unique_hicon> icon = load_icon_resource(GetModuleHandleW(nullptr), ICON_RESOURCE_ID);
    if (!icon) {
        return Error{fill(log_text::ICON_RESOURCE_FAILED, {icon.error()})};
    }
    Result<PopupMenu> menu = PopupMenu::create();
    if (!menu) {
        return Error{menu.error()};
    }
    const MenuEntry apply = command_item("Jetzt anwenden");
    const MenuEntry save_current = command_item("Aktuelle Anordnung übernehmen");
    const MenuEntry layouts = command_item("Anordnung");
    const MenuEntry edit_config = command_item("Konfiguration bearbeiten");
    const MenuEntry show_log = command_item("Protokoll anzeigen");
    MenuEntry autostart = command_item("Mit Windows starten");
    // Set before the append below, which copies the question into the menu; set later, the item
    // would never get a check mark.
    autostart.checked = questions.autostart_checked;
    const MenuEntry quit = command_item("Beenden");
    PopupMenu& popup = menu.value();
    const MenuEntry separator = separator_item();
    const MenuEntry* const entries[] = {&apply,    &save_current, &layouts,   &separator, &edit_config,
                                        &show_log, &autostart,    &separator, &quit};
    for (const MenuEntry* entry : entries) {
        // Told apart by address: layouts becomes a submenu whose rows are queued under its item
        // id, so its own command number goes unused in the menu.
        const Result<void> appended =
            entry == &layouts ? popup.append_submenu(layouts, questions.layout_rows) : popup.append(*entry);
        if (!appended) {
            return Error{appended.error()};
        }
    }
    Result<std::unique_ptr<TrayIcon>> tray =
        TrayIcon::create(std::move(menu).value(), L"veyra", std::move(icon).value());
    if (!tray) {
        return Error{fill(log_text::TRAY_ICON_FAILED, {tray.error()})};
    }
    // Reached only when each step succeeded; a failure above leaves an icon already in the slot
    // untouched.
    tray_slot() = std::move(tray).value();
    // Filled by position, in the order of TrayMenuIds, not of the menu: layouts is third there but
    // last here. As all are strings, a swap would still compile.
    return TrayMenuIds{apply.item_id,     save_current.item_id, edit_config.item_id, show_log.item_id,
                       autostart.item_id, quit.item_id,         layouts.item_id};
}

void remove_tray() {
    tray_slot().reset();
}

std::optional<TrayMenuIds> start_tray(HWND watcher_window, const TrayQuestions& questions) {
    (void)KillTimer(watcher_window, TRAY_START_TIMER_ID);  // this action runs once
    Result<TrayMenuIds> ids = create_tray(questions);
    if (!ids) {
        write_log(log_text::TRAY_NOT_CREATED, {ids.error()});
        return std::nullopt;
    }
    write_log(log_text::TRAY_CREATED);
    return std::move(ids).value();
}

}  // namespace veyra
