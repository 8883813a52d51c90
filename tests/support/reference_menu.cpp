// Opens a popup menu the way the tray does, so that a test can hold a screenshot of veyra's
// menu against one of a menu whose items are known: the two command texts with a separator
// between them, opened at the point with TPM_LEFTALIGN | TPM_BOTTOMALIGN. Ends when the menu
// closes.
// usage: reference_menu.exe X Y FIRST SECOND
#include <windows.h>

#include <cwchar>

#include "reference_window.hpp"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::vector<std::wstring> arguments = veyra::tests::program_arguments();
    if (arguments.size() != 4) {
        return 2;
    }
    const int x = static_cast<int>(std::wcstol(arguments[0].c_str(), nullptr, 10));
    const int y = static_cast<int>(std::wcstol(arguments[1].c_str(), nullptr, 10));

    const veyra::unique_hwnd owner =
        veyra::tests::create_hidden_window(instance, L"VeyraReferenceMenuOwner", L"reference menu", &DefWindowProcW);
    const veyra::unique_hmenu menu(CreatePopupMenu());
    if (!owner || !menu || !AppendMenuW(menu.get(), MF_STRING | MF_ENABLED, 1, arguments[2].c_str()) ||
        !AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) ||
        !AppendMenuW(menu.get(), MF_STRING | MF_ENABLED, 2, arguments[3].c_str())) {
        return 1;
    }
    SetForegroundWindow(owner.get());
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, y, 0, owner.get(), nullptr);
    return 0;
}
