// Holds the Wine desktop and the wine server open for a whole test run, so that each test's
// programs start in tens of milliseconds instead of setting up a desktop each time.
// usage: wine_keeper.exe READY_FILE   (the file is written once the window exists)
#include <windows.h>
#include <shellapi.h>

#include "common/handles_win.hpp"

namespace {

constexpr UINT_PTR SAFETY_TIMER_ID = 1;
constexpr UINT SAFETY_TIMEOUT_MS = 3 * 60 * 60 * 1000;  // a run that lost its script ends anyway

LRESULT CALLBACK keeper_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER || message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    veyra::unique_local argument_block(CommandLineToArgvW(GetCommandLineW(), &count));
    auto* const arguments = static_cast<LPWSTR*>(argument_block.get());
    if (arguments == nullptr || count < 2) {
        return 2;
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &keeper_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VeyraTestKeeper";
    RegisterClassExW(&window_class);
    const veyra::unique_hwnd window(CreateWindowExW(0, L"VeyraTestKeeper", L"veyra test keeper", WS_OVERLAPPED, 0, 0, 1,
                                                    1, nullptr, nullptr, instance, nullptr));
    if (!window) {
        return 1;
    }
    SetTimer(window.get(), SAFETY_TIMER_ID, SAFETY_TIMEOUT_MS, nullptr);

    veyra::unique_file ready(CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!ready) {
        return 1;
    }
    ready.reset();  // the file only has to exist
    argument_block.reset();

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
