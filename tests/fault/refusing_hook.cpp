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

extern "C" __declspec(dllexport) LRESULT CALLBACK refuse_tray_window(int code, WPARAM wparam, LPARAM lparam) {
    return refuse_class(L"VeyraTrayWindow", code, wparam, lparam);
}
