// A plain program with a tray icon and the given tooltip, so that a test can hold a screenshot
// of veyra's tooltip against one whose text is known. Takes its icon away and ends on WM_CLOSE.
// usage: reference_tray.exe TOOLTIP
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>

#include "reference_window.hpp"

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
    const std::vector<std::wstring> arguments = veyra::tests::program_arguments();
    if (arguments.size() != 1) {
        return 2;
    }
    const veyra::unique_hwnd window =
        veyra::tests::create_hidden_window(instance, L"VeyraReferenceTray", L"reference tray", &tray_proc);
    if (!window) {
        return 1;
    }
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window.get();
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::wcsncpy(icon.szTip, arguments[0].c_str(), std::size(icon.szTip) - 1);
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
