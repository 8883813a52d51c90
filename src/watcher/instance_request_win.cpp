#include "watcher/instance_request.hpp"

#include <windows.h>

#include "watcher/watcher_window_win.hpp"

namespace veyra {

bool send_instance_request(RequestKind kind, std::u16string_view name) {
    const HWND window = FindWindowW(WATCHER_WINDOW_CLASS, WATCHER_WINDOW_TITLE);
    if (window == nullptr || name.size() > MAX_REQUEST_NAME_UNITS) {
        return false;
    }
    const bool layout = kind == RequestKind::Layout;
    COPYDATASTRUCT data{};
    data.dwData = layout ? LAYOUT_REQUEST : SAVE_CURRENT_REQUEST;
    data.cbData = layout ? static_cast<DWORD>(name.size() * sizeof(char16_t)) : 0;
    data.lpData = layout ? const_cast<char16_t*>(name.data()) : nullptr;
    DWORD_PTR answer = 0;
    // No window of this process sends it: wParam names none.
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                             REQUEST_WAIT_MS, &answer);
    return sent != 0 && answer == TRUE;
}

}  // namespace veyra
