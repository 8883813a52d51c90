#include "tray/tray_icon_win.hpp"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "common/error_text_win.hpp"
#include "common/text_convert.hpp"
#include "common/wide_text_win.hpp"
#include "logging/log_messages.hpp"
#include "tray/menu_events.hpp"
#include "watcher/job_gate.hpp"

namespace veyra {
namespace {

constexpr wchar_t TRAY_WINDOW_CLASS[] = L"VeyraTrayWindow";
constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;
constexpr UINT TRAY_OPEN_MENU_MESSAGE = WM_APP + 2;  // posted to itself: a click that came during a job
constexpr UINT TRAY_ICON_UID = 1;                    // a uID, not a GUID: a GUID icon is tied to the program's path

// The description of a failed call. Each call that reports through it runs with the last error
// cleared first: one that fails without setting it would otherwise show whatever an earlier call
// left there, such as the log's "already exists".
Error call_error(const char* call) {
    const DWORD error = GetLastError();
    return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {call}))};
}

}  // namespace

Result<unique_hicon> load_icon_resource(HINSTANCE instance, int resource_id) {
    SetLastError(ERROR_SUCCESS);
    unique_hicon icon(
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(resource_id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
    if (!icon) {
        return call_error("LoadImageW");
    }
    return icon;
}

MenuEntry command_item(std::string_view text) {
    static UINT last_command = 0;  // the main thread builds every menu
    const UINT command = ++last_command;
    return MenuEntry{false, to_wide(text), command, "veyra.menu." + decimal_text(command), {}};
}

MenuEntry separator_item() {
    return MenuEntry{true, {}, 0, {}, {}};
}

Result<PopupMenu> PopupMenu::create() {
    SetLastError(ERROR_SUCCESS);
    unique_hmenu menu(CreatePopupMenu());
    if (!menu) {
        return call_error("CreatePopupMenu");
    }
    return PopupMenu(std::move(menu));
}

Result<void> PopupMenu::append_submenu(const MenuEntry& entry, std::function<std::vector<SubmenuRow>()> rows) {
    const UINT position = static_cast<UINT>(GetMenuItemCount(menu_.get()));
    SetLastError(ERROR_SUCCESS);
    unique_hmenu submenu(CreatePopupMenu());
    if (!submenu) {
        return call_error("CreatePopupMenu");
    }
    SetLastError(ERROR_SUCCESS);
    if (!AppendMenuW(menu_.get(), MF_POPUP | MF_STRING | MF_GRAYED, reinterpret_cast<UINT_PTR>(submenu.get()),
                     entry.text.c_str())) {
        return call_error("AppendMenuW");
    }
    // The menu owns it now and destroys it with itself.
    submenus_.push_back(Submenu{position, submenu.release(), entry.item_id, std::move(rows)});
    return {};
}

Result<void> PopupMenu::append(const MenuEntry& entry) {
    SetLastError(ERROR_SUCCESS);
    const BOOL appended = entry.separator
                              ? AppendMenuW(menu_.get(), MF_SEPARATOR, 0, nullptr)
                              : AppendMenuW(menu_.get(), MF_STRING | MF_ENABLED, entry.command, entry.text.c_str());
    if (!appended) {
        return call_error("AppendMenuW");
    }
    if (!entry.separator) {
        commands_.push_back(Choice{entry.command, entry.item_id, {}, entry.checked});
    }
    return {};
}

std::optional<MenuEvent> PopupMenu::event_for(UINT command) const {
    for (const std::vector<Choice>* choices : {&commands_, &shown_rows_}) {
        const auto found = std::find_if(choices->begin(), choices->end(),
                                        [&](const Choice& choice) { return choice.command == command; });
        if (found != choices->end()) {
            return MenuEvent{found->item_id, found->value};
        }
    }
    return std::nullopt;
}

void PopupMenu::update_submenus() {
    // Above the ids of the commands, which count up from 1.
    constexpr UINT FIRST_ROW_COMMAND = 0x1000;
    constexpr UINT LAST_ROW_COMMAND = 0xFFFF;  // what a WM_COMMAND carries
    shown_rows_.clear();
    UINT command = FIRST_ROW_COMMAND;
    for (const Submenu& submenu : submenus_) {
        while (GetMenuItemCount(submenu.handle) > 0) {
            (void)DeleteMenu(submenu.handle, 0, MF_BYPOSITION);
        }
        UINT shown = 0;
        for (const SubmenuRow& row : submenu.rows ? submenu.rows() : std::vector<SubmenuRow>()) {
            if (command > LAST_ROW_COMMAND) {
                break;
            }
            std::wstring text;
            for (const wchar_t c : row.text) {
                if (c == L'&') {
                    text += L'&';  // doubled: a single one would mark a key
                }
                text += c;
            }
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
            item.fType = MFT_STRING | MFT_RADIOCHECK;
            item.fState = row.checked ? MFS_CHECKED : MFS_UNCHECKED;
            item.wID = command;
            item.dwTypeData = text.data();
            if (InsertMenuItemW(submenu.handle, shown, TRUE, &item)) {
                shown_rows_.push_back(Choice{command, submenu.item_id, row.value});
                ++shown;
                ++command;
            }
        }
        (void)EnableMenuItem(menu_.get(), submenu.position, MF_BYPOSITION | (shown > 0 ? MF_ENABLED : MF_GRAYED));
    }
}

void PopupMenu::update_check_marks() const {
    for (const Choice& choice : commands_) {
        if (choice.checked) {
            const UINT mark = choice.checked() ? MF_CHECKED : MF_UNCHECKED;
            (void)CheckMenuItem(menu_.get(), choice.command, MF_BYCOMMAND | mark);
        }
    }
}

TrayIcon::TrayIcon(PopupMenu menu, unique_hicon icon) : menu_(std::move(menu)), icon_(std::move(icon)) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(PopupMenu menu, std::wstring_view tooltip, unique_hicon icon) {
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (instance == nullptr) {
        return call_error("GetModuleHandleW");
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &TrayIcon::window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = TRAY_WINDOW_CLASS;
    (void)RegisterClassExW(&window_class);  // registered already by an earlier icon, or fails below

    std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(menu), std::move(icon)));
    // Hidden and top-level: a message-only window would never hear "TaskbarCreated".
    SetLastError(ERROR_SUCCESS);
    tray->window_.reset(
        CreateWindowExW(0, TRAY_WINDOW_CLASS, L"veyra", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, tray.get()));
    if (!tray->window_) {
        return call_error("CreateWindowExW");
    }
    tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Run elevated, the program would otherwise not hear the shell, which runs with less rights.
    (void)ChangeWindowMessageFilterEx(tray->window_.get(), tray->taskbar_created_, MSGFLT_ALLOW, nullptr);

    NOTIFYICONDATAW& data = tray->data_;
    data.cbSize = sizeof data;
    data.hWnd = tray->window_.get();
    data.uID = TRAY_ICON_UID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
    data.hIcon = tray->icon_.get();
    const std::size_t tip_length = std::min(tooltip.size(), std::size(data.szTip) - 1);
    std::wmemcpy(data.szTip, tooltip.data(), tip_length);
    data.szTip[tip_length] = L'\0';
    tray->add_to_shell();
    return tray;
}

TrayIcon::~TrayIcon() {
    if (window_) {
        (void)Shell_NotifyIconW(NIM_DELETE, &data_);
    }
}

void TrayIcon::add_to_shell() {
    // The shell's answer is not examined: a shell that is not ready yet announces itself with
    // "TaskbarCreated" later, and the icon is added then.
    (void)Shell_NotifyIconW(NIM_ADD, &data_);
}

void TrayIcon::open_menu_when_free() {
    JobGate& gate = thread_job_gate();
    if (!gate.busy()) {
        show_menu();
        return;
    }
    // Not inside the job: the menu's modal loop would hold it up for as long as the menu is open.
    // Nor where the job ends, inside a timer action: posted, the menu opens from the message loop.
    gate.when_free(FollowUp::OpenTrayMenu,
                   [window = window_.get()] { (void)PostMessageW(window, TRAY_OPEN_MENU_MESSAGE, 0, 0); });
}

void TrayIcon::show_menu() {
    menu_.update_check_marks();
    menu_.update_submenus();
    // Our window must be foreground, or the menu does not close when the user clicks elsewhere.
    (void)SetForegroundWindow(window_.get());
    (void)TrackPopupMenu(menu_.handle(), TPM_LEFTALIGN | TPM_BOTTOMALIGN, menu_at_.x, menu_at_.y, 0, window_.get(),
                         nullptr);
    // Makes the menu behave on a second click, as Windows' documentation of TrackPopupMenu asks.
    (void)PostMessageW(window_.get(), WM_NULL, 0, 0);
}

LRESULT CALLBACK TrayIcon::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* tray = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (tray == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_NCDESTROY) {
        // Destroyed by someone else than the object: it must not destroy the window again.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (tray->window_.get() == window) {
            (void)tray->window_.release();
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return tray->handle(window, message, wparam, lparam);
}

LRESULT TrayIcon::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TRAY_CALLBACK_MESSAGE) {
        // The icon's own mouse messages, in the classic form (no NOTIFYICON_VERSION_4, under which
        // some shells also send WM_CONTEXTMENU and NIN_SELECT for one click: two menus). The menu
        // opens on the button's release, so that the release does not land in the fresh menu.
        const UINT mouse = LOWORD(lparam);
        if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) {
            (void)GetCursorPos(&menu_at_);
            open_menu_when_free();
        }
        return 0;
    }
    if (message == TRAY_OPEN_MENU_MESSAGE) {
        open_menu_when_free();
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        if (std::optional<MenuEvent> event = menu_.event_for(LOWORD(wparam))) {
            menu_event_queue().push(std::move(*event));
        }
        return 0;
    }
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        // A restarted shell has lost the icon; a second NIM_ADD of an icon it still has would fail.
        (void)Shell_NotifyIconW(NIM_DELETE, &data_);
        add_to_shell();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veyra
