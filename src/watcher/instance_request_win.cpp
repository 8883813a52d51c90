/*
 * Finds the running program's watcher window, sends it one WM_COPYDATA and folds the outcomes of
 * search, send and answer into a HandOver.
 */
#include "watcher/instance_request.hpp"

#include <windows.h>

#include "watcher/running_instance_win.hpp"

namespace veyra {

HandOver send_instance_request(RequestKind kind, std::u16string_view name) {
    // Tested before the search, so an overlong name fails without a wait of up to 5000 ms.
    if (name.size() > MAX_REQUEST_NAME_UNITS) {
        return HandOver::NotTaken;
    }
    const FoundWatcher found = find_watcher_window(REQUEST_WAIT_MS);
    if (found.outcome != WatcherSearch::Found) {
        return HandOver::NoWindow;
    }
    const HWND window = found.window;
    const bool layout = kind == RequestKind::Layout;
    COPYDATASTRUCT data{};
    data.dwData = layout ? LAYOUT_REQUEST : SAVE_CURRENT_REQUEST;
    // Bytes, not units: 5 ASCII characters give 10.
    data.cbData = layout ? static_cast<DWORD>(name.size() * sizeof(char16_t)) : 0;
    data.lpData = layout ? const_cast<char16_t*>(name.data()) : nullptr;
    DWORD_PTR answer = 0;
    // No window of this process sends it: wParam names none.
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                             REQUEST_WAIT_MS, &answer);
    // A failed or timed-out send returns 0, a refusing window answers FALSE.
    return sent != 0 && answer == TRUE ? HandOver::Taken : HandOver::NotTaken;
}

}  // namespace veyra
