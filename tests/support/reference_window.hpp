#pragma once

// What the reference programs share: their arguments, and a hidden top-level window of their
// own, as the tray's.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "common/handles_win.hpp"

namespace veyra::tests {

// The arguments after the program's name; empty when the command line cannot be split.
inline std::vector<std::wstring> program_arguments() {
    int count = 0;
    const unique_local block(CommandLineToArgvW(GetCommandLineW(), &count));
    auto* const arguments = static_cast<LPWSTR*>(block.get());
    if (arguments == nullptr || count < 1) {
        return {};
    }
    return std::vector<std::wstring>(arguments + 1, arguments + count);
}

inline unique_hwnd create_hidden_window(HINSTANCE instance, const wchar_t* class_name, const wchar_t* title,
                                        WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);
    return unique_hwnd(
        CreateWindowExW(0, class_name, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
}

}  // namespace veyra::tests
