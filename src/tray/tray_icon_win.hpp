#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/handles_win.hpp"
#include "tray/menu_events.hpp"

namespace veyra {

// The icon group of the module at the system's default icon size.
Result<unique_hicon> load_icon_resource(HINSTANCE instance, int resource_id);

// A row of a submenu as the menu opens: its text (shown as it is), whether it has the radio
// check, and the value a choice of it is queued with.
struct SubmenuRow {
    std::wstring text;
    bool checked = false;
    std::string value;
};

// One entry of a popup menu: a command with its text and id, or a separator.
struct MenuEntry {
    bool separator = false;
    std::wstring text;
    UINT command = 0;     // the WM_COMMAND id; unique within the process
    std::string item_id;  // the opaque id a choice of this command (or of a row of its submenu) is queued with
    std::function<bool()> checked;  // asked each time the menu opens; none: never checked
};

// A command item, enabled and without shortcut, with an id of its own.
MenuEntry command_item(std::string_view text);
MenuEntry separator_item();

class PopupMenu {
public:
    static Result<PopupMenu> create();

    // Appends the entry at the end of the menu.
    Result<void> append(const MenuEntry& entry);
    // Appends a submenu with the entry's text, whose rows are asked for each time the menu opens
    // (greyed when there are none); a choice of a row is queued with the entry's item id.
    Result<void> append_submenu(const MenuEntry& entry, std::function<std::vector<SubmenuRow>()> rows);

    HMENU handle() const { return menu_.get(); }
    // The event a choice of this command queues: a command's item id, or a submenu row's item id
    // and value; nothing for an unknown command.
    std::optional<MenuEvent> event_for(UINT command) const;
    // Sets the check mark of each command that asks for one as its question answers now.
    void update_check_marks() const;
    // Fills each submenu with the rows it has now, and greys it when it has none.
    void update_submenus();

private:
    explicit PopupMenu(unique_hmenu menu) : menu_(std::move(menu)) {}

    struct Submenu {
        UINT position;  // of its item in this menu
        HMENU handle;   // destroyed with this menu, which it belongs to
        std::string item_id;
        std::function<std::vector<SubmenuRow>()> rows;
    };
    // A command, or a row of a submenu: its WM_COMMAND id and the event a choice of it queues.
    struct Choice {
        UINT command;
        std::string item_id;
        std::string value{};              // a row's
        std::function<bool()> checked{};  // a command's, as MenuEntry's
    };

    unique_hmenu menu_;
    std::vector<Choice> commands_;
    std::vector<Submenu> submenus_;
    std::vector<Choice> shown_rows_;  // as the menu last opened
};

// An icon in the notification area with a popup menu. A click of the left or the right button
// opens the menu where the click was (a click during a job of the thread's JobGate: once the
// job has ended); a chosen command is queued in menu_event_queue(). The icon comes back by
// itself when the taskbar is created anew, and goes with the object.
class TrayIcon {
public:
    static Result<std::unique_ptr<TrayIcon>> create(PopupMenu menu, std::wstring_view tooltip, unique_hicon icon);

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();

private:
    TrayIcon(PopupMenu menu, unique_hicon icon);

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void add_to_shell();
    void open_menu_when_free();
    void show_menu();

    PopupMenu menu_;
    unique_hicon icon_;
    NOTIFYICONDATAW data_{};
    POINT menu_at_{};  // the cursor at the last click
    UINT taskbar_created_ = 0;
    unique_hwnd window_;  // destroyed first: it holds a pointer to this object
};

}  // namespace veyra
