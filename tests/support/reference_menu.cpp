// Opens a popup menu the way the tray does, so that a test can hold a screenshot of veyra's
// menu against one of a menu whose items are known: the two command texts with a separator
// between them, opened at the point with TPM_LEFTALIGN | TPM_BOTTOMALIGN. Ends when the menu
// closes.
// usage: reference_menu.exe X Y FIRST SECOND
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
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
    HWND owner = CreateWindowExW(0, window_class.lpszClassName, L"reference menu", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
    HMENU menu = CreatePopupMenu();
    if (owner == nullptr || menu == nullptr || !AppendMenuW(menu, MF_STRING | MF_ENABLED, 1, arguments[3]) ||
        !AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) || !AppendMenuW(menu, MF_STRING | MF_ENABLED, 2, arguments[4])) {
        return 1;
    }
    SetForegroundWindow(owner);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, y, 0, owner, nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
    LocalFree(arguments);
    return 0;
}
