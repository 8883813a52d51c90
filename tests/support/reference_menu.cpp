// Opens a popup menu the way the tray does, so that a test can hold a screenshot of veyra's
// menu against one of a menu whose items are known: the rows in order, each a command text, the
// same text after a "*" for a checked command or after a "@" for a radio-checked one, "-" for a
// separator, or ">" before the text of a submenu whose rows follow up to a row "<"; a "~" after
// those marks greys the row. The menu opens at the point with TPM_LEFTALIGN | TPM_BOTTOMALIGN, and
// the program ends when it closes.
// usage: reference_menu.exe X Y ROW...
#include <windows.h>

#include <cwchar>

#include "reference_window.hpp"

namespace {

// Appends rows from `at` to the menu up to the end of its level; false when a call failed.
bool append_rows(HMENU menu, const std::vector<std::wstring>& rows, std::size_t& at, UINT& command) {
    while (at < rows.size()) {
        std::wstring row = rows[at++];
        if (row == L"<") {
            return true;
        }
        if (row == L"-") {
            if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) {
                return false;
            }
            continue;
        }
        const wchar_t mark = row.empty() ? L'\0' : row[0];
        if (mark == L'*' || mark == L'@' || mark == L'>') {
            row.erase(0, 1);
        }
        const bool greyed = !row.empty() && row[0] == L'~';
        if (greyed) {
            row.erase(0, 1);
        }
        const UINT state = greyed ? MF_GRAYED : MF_ENABLED;
        if (mark == L'>') {
            const HMENU submenu = CreatePopupMenu();  // the menu owns it once appended
            if (submenu == nullptr || !append_rows(submenu, rows, at, command) ||
                !AppendMenuW(menu, MF_POPUP | MF_STRING | state, reinterpret_cast<UINT_PTR>(submenu), row.c_str())) {
                return false;
            }
            continue;
        }
        const UINT id = ++command;
        if (!AppendMenuW(menu, MF_STRING | state | (mark == L'*' ? MF_CHECKED : MF_UNCHECKED), id, row.c_str())) {
            return false;
        }
        if (mark == L'@' && !CheckMenuRadioItem(menu, id, id, id, MF_BYCOMMAND)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::vector<std::wstring> arguments = veyra::tests::program_arguments();
    if (arguments.size() < 3) {
        return 2;
    }
    const int x = static_cast<int>(std::wcstol(arguments[0].c_str(), nullptr, 10));
    const int y = static_cast<int>(std::wcstol(arguments[1].c_str(), nullptr, 10));

    const veyra::unique_hwnd owner =
        veyra::tests::create_hidden_window(instance, L"VeyraReferenceMenuOwner", L"reference menu", &DefWindowProcW);
    const veyra::unique_hmenu menu(CreatePopupMenu());
    if (!owner || !menu) {
        return 1;
    }
    const std::vector<std::wstring> rows(arguments.begin() + 2, arguments.end());
    std::size_t at = 0;
    UINT command = 0;
    if (!append_rows(menu.get(), rows, at, command)) {
        return 1;
    }
    SetForegroundWindow(owner.get());
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, y, 0, owner.get(), nullptr);
    return 0;
}
