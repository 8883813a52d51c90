// A plain program with a tray icon and the given tooltip, so that a test can hold a screenshot
// of veyra's tooltip against one whose text is known. Takes its icon away and ends on WM_CLOSE.
// usage: reference_tray.exe TOOLTIP
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>

#include "common/win_handles.hpp"

namespace {

LRESULT CALLBACK tray_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        PostQuitMessage(0);  // the icon goes first, then the window
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    const veyra::unique_local argument_block(CommandLineToArgvW(GetCommandLineW(), &count));
    auto* const arguments = static_cast<LPWSTR*>(argument_block.get());
    if (arguments == nullptr || count != 2) {
        return 2;
    }

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &tray_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VeyraReferenceTray";
    RegisterClassExW(&window_class);
    // Hidden and top-level, as the tray's own window.
    const veyra::unique_hwnd window(CreateWindowExW(0, window_class.lpszClassName, L"reference tray", WS_POPUP, 0, 0,
                                                   0, 0, nullptr, nullptr, instance, nullptr));
    if (!window) {
        return 1;
    }
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window.get();
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::wcsncpy(icon.szTip, arguments[1], std::size(icon.szTip) - 1);
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
        return 1;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}
