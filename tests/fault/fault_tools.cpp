#include "fault_tools.hpp"

#include <shellapi.h>

#include <cwchar>
#include <utility>

#include "test_files.hpp"

namespace veyra::tests {

HeldFile::HeldFile(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
    : handle_(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr)) {}

AtomFlood::AtomFlood(std::size_t left_free) {
    filled_ = refill(left_free);
}

bool AtomFlood::refill(std::size_t left_free) {
    // The table holds about 16,000 string atoms; the bound only keeps a broken table from
    // running the test forever. Names go on from the count held, so none is taken twice.
    bool full = false;
    for (std::size_t i = 0; i < 70000; ++i) {
        wchar_t name[48];
        std::swprintf(name, std::size(name), L"veyra fault matrix atom %zu", atoms_.size());
        const ATOM atom = GlobalAddAtomW(name);
        if (atom == 0) {
            full = true;
            break;
        }
        atoms_.push_back(atom);
    }
    for (std::size_t i = 0; i < left_free && !atoms_.empty(); ++i) {
        GlobalDeleteAtom(atoms_.back());
        atoms_.pop_back();
    }
    return full;
}

void AtomFlood::release() {
    for (const ATOM atom : atoms_) {
        GlobalDeleteAtom(atom);
    }
    atoms_.clear();
}

MenuFlood::MenuFlood(std::size_t left_free) {
    filled_ = refill(left_free);
}

bool MenuFlood::refill(std::size_t left_free) {
    // Wine's table has 32,768 entries for all processes together.
    bool full = false;
    for (unsigned i = 0; i < 70000; ++i) {
        unique_hmenu menu(CreatePopupMenu());
        if (!menu) {
            full = true;
            break;
        }
        menus_.push_back(std::move(menu));
    }
    for (std::size_t i = 0; i < left_free && !menus_.empty(); ++i) {
        menus_.pop_back();
    }
    return full;
}

void MenuFlood::release() {
    menus_.clear();
}

RefusingHook::RefusingHook(const char* procedure) {
    module_.reset(LoadLibraryW((program_folder() / "veyra_refusing_hook.dll").c_str()));
    if (!module_) {
        return;
    }
    const auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module_.get(), procedure)));
    if (proc != nullptr) {
        hook_.reset(SetWindowsHookExW(WH_CBT, proc, module_.get(), 0));
    }
}

namespace {

constexpr wchar_t TRAY_CLASS[] = L"Shell_TrayWnd";
constexpr UINT CLOSE_MESSAGE = WM_APP + 1;

}  // namespace

RefusingTray::RefusingTray() {
    const unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_ = std::thread([this, event = ready.get()] { run(event); });
    WaitForSingleObject(ready.get(), 10000);
}

void RefusingTray::run(HANDLE ready) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &RefusingTray::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = TRAY_CLASS;
    RegisterClassExW(&window_class);
    // Topmost, so that it comes before the shell's own tray window in the search.
    unique_hwnd window(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TRAY_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, window_class.hInstance, this));
    window_ = window.get();
    thread_id_ = GetCurrentThreadId();
    SetEvent(ready);
    if (!window) {
        return;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == CLOSE_MESSAGE) {
            break;
        }
        DispatchMessageW(&message);
    }
    window.reset();  // a class is unregistered only once its windows are gone
    UnregisterClassW(TRAY_CLASS, window_class.hInstance);
}

LRESULT CALLBACK RefusingTray::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* tray = reinterpret_cast<RefusingTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && tray != nullptr) {
        // Shell_NotifyIconW sends its request as WM_COPYDATA with the NIM_ code as dwData.
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (copy->dwData == NIM_ADD) {
            ++tray->refused_adds_;
        }
        return FALSE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool RefusingTray::in_front() const {
    const HWND window = window_.load();
    return window != nullptr && FindWindowExW(nullptr, nullptr, TRAY_CLASS, nullptr) == window;
}

void RefusingTray::close() {
    if (thread_.joinable()) {
        PostThreadMessageW(thread_id_.load(), CLOSE_MESSAGE, 0, 0);
        thread_.join();
    }
    window_ = nullptr;
}

bool tray_has_icon(HWND owner, UINT id) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void broadcast_taskbar_created() {
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
}

}  // namespace veyra::tests
