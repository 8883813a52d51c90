// Opens a popup menu the way the tray does, so that a test can hold a screenshot of veyra's
// menu against one of a menu whose items are known: the two command texts with a separator
// between them, opened at the point with TPM_LEFTALIGN | TPM_BOTTOMALIGN. Ends when the menu
// closes.
// usage: reference_menu.exe X Y FIRST SECOND
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "common/win_handles.hpp"

namespace {

LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    const veyra::unique_local argument_block(CommandLineToArgvW(GetCommandLineW(), &count));
    auto* const arguments = static_cast<LPWSTR*>(argument_block.get());
    if (arguments == nullptr || count != 5) {
        return 2;
    }
    const int x = static_cast<int>(std::wcstol(arguments[1], nullptr, 10));
    const int y = static_cast<int>(std::wcstol(arguments[2], nullptr, 10));

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &owner_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VeyraReferenceMenuOwner";
    RegisterClassExW(&window_class);
    // Hidden and top-level, as the tray's own window.
    const veyra::unique_hwnd owner(CreateWindowExW(0, window_class.lpszClassName, L"reference menu", WS_POPUP, 0, 0,
                                                  0, 0, nullptr, nullptr, instance, nullptr));
    const veyra::unique_hmenu menu(CreatePopupMenu());
    if (!owner || !menu || !AppendMenuW(menu.get(), MF_STRING | MF_ENABLED, 1, arguments[3]) ||
        !AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) ||
        !AppendMenuW(menu.get(), MF_STRING | MF_ENABLED, 2, arguments[4])) {
        return 1;
    }
    SetForegroundWindow(owner.get());
    TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, y, 0, owner.get(), nullptr);
    return 0;
}
