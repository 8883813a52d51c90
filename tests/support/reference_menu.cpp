// Opens a popup menu the way the tray does, so that a test can hold a screenshot of veyra's
// menu against one of a menu whose items are known: the rows in order, each a command text, the
// same text after a "*" for a checked command, or "-" for a separator, opened at the point with
// TPM_LEFTALIGN | TPM_BOTTOMALIGN. Ends when the menu closes.
// usage: reference_menu.exe X Y ROW...
#include <windows.h>

#include <cwchar>

#include "reference_window.hpp"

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
    UINT command = 0;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::wstring& row = arguments[i];
        const bool checked = !row.empty() && row[0] == L'*';
        const bool appended =
            row == L"-" ? AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr)
                        : AppendMenuW(menu.get(), MF_STRING | MF_ENABLED | (checked ? MF_CHECKED : MF_UNCHECKED),
                                      ++command, row.c_str() + (checked ? 1 : 0));
        if (!appended) {
            return 1;
        }
    }
    SetForegroundWindow(owner.get());
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, y, 0, owner.get(), nullptr);
    return 0;
}
