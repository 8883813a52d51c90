#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/handles_win.hpp"

namespace veyra {

// The icon group of the module at the system's default icon size.
Result<unique_hicon> load_icon_resource(HINSTANCE instance, int resource_id);

// One entry of a popup menu: a command with its text and id, or a separator.
struct MenuEntry {
    bool separator = false;
    std::wstring text;
    UINT command = 0;     // the WM_COMMAND id; unique within the process
    std::string item_id;  // the opaque id a choice of this command is queued with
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

    HMENU handle() const { return menu_.get(); }
    // The item id of a command of this menu; empty for an unknown command.
    std::string item_id(UINT command) const;
    // Sets the check mark of each command that asks for one as its question answers now.
    void update_check_marks() const;

private:
    explicit PopupMenu(unique_hmenu menu) : menu_(std::move(menu)) {}

    unique_hmenu menu_;
    std::vector<MenuEntry> commands_;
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
