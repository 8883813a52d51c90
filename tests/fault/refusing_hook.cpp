// A system-wide CBT hook that refuses the creation of one window class, the way a hook of
// another program can make CreateWindowExW fail in any process of the desktop. The test that
// installs it picks the procedure; Windows (and Wine) loads this DLL into every process that
// creates a window while the hook is set, and the procedure refuses only veyra's own classes.
#include <windows.h>

#include <iterator>

namespace {

LRESULT refuse_class(const wchar_t* refused, int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        wchar_t name[64] = L"";
        GetClassNameW(reinterpret_cast<HWND>(wparam), name, static_cast<int>(std::size(name)));
        if (lstrcmpW(name, refused) == 0) {
            return 1;  // non-zero: the window is not created
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK refuse_watcher_window(int code, WPARAM wparam, LPARAM lparam) {
    return refuse_class(L"VeyraWatcherWindow", code, wparam, lparam);
}

// The same, leaving the thread's last error cleared, as a refusal by a hook whose DLL is already
// loaded does: Wine's first call of a hook in a process loads its DLL and leaves
// ERROR_MOD_NOT_FOUND behind, and for the watcher window, veyra's first, that call is the refused one.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    refuse_watcher_window_without_code(int code, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = refuse_class(L"VeyraWatcherWindow", code, wparam, lparam);
    if (code == HCBT_CREATEWND && result != 0) {
        SetLastError(ERROR_SUCCESS);
    }
    return result;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK refuse_tray_window(int code, WPARAM wparam, LPARAM lparam) {
    return refuse_class(L"VeyraTrayWindow", code, wparam, lparam);
}
