// The plainest Win32 program that does veyra's work, written straight on the Windows functions:
// no C++ library, no TOML reader, one short log line where a step fails. It is the yardstick
// for veyra.exe's size and timings (scripts/bench), not a second veyra.
//
//   veyra_baseline.exe --apply-now   reads the first monitor's size from config.toml, switches
//                                    to the extended topology, waits 500 ms and sets that size
//                                    in one joint change; two lines go to veyra.log
//   veyra_baseline.exe               a hidden window that hears monitor changes (and applies
//                                    2 s after the last one) and a tray icon with the menu
//                                    "Jetzt anwenden", "Beenden"; one line goes to veyra.log
//                                    when the icon is added
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>
#include <string.h>

#include "resource_ids.h"

namespace {

constexpr UINT TRAY_MESSAGE = WM_APP + 1;
constexpr UINT TRAY_ICON_ID = 1;
constexpr UINT_PTR DEBOUNCE_TIMER_ID = 1;
constexpr UINT DEBOUNCE_MS = 2000;
constexpr UINT_PTR MENU_APPLY = 1;
constexpr UINT_PTR MENU_QUIT = 2;
// GUID_DEVINTERFACE_MONITOR
constexpr GUID MONITOR_INTERFACE = {0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};
// SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_ALLOW_CHANGES
constexpr UINT32 JOINT_CHANGE_FLAGS = 0x4A0;

wchar_t g_data_folder[MAX_PATH];  // %APPDATA%\veyra
HMENU g_menu;
NOTIFYICONDATAW g_icon;
// Stays 0 until run_tray registers the message. The window procedure already runs while the window
// is being created, so it has to treat 0 as not known yet.
UINT g_taskbar_created;

void append_log(const char* message) {
    wchar_t path[MAX_PATH + 16];
    wsprintfW(path, L"%s\\veyra.log", g_data_folder);
    // FILE_APPEND_DATA without FILE_WRITE_DATA puts the write at the file's current end, so no
    // seek is needed. OPEN_ALWAYS creates the file but not its folder; if the open fails, the
    // message is dropped.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    char line[1024];  // wsprintfA's limit
    const int length = wsprintfA(line, "[%04u-%02u-%02u %02u:%02u:%02u] %s\n", now.wYear, now.wMonth, now.wDay,
                                 now.wHour, now.wMinute, now.wSecond, message);
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

void free_memory(void* memory) {
    if (memory != nullptr) {
        HeapFree(GetProcessHeap(), 0, memory);
    }
}

// The first decimal number after the first occurrence of key, or 0.
UINT32 number_after(const char* text, const char* key) {
    // A plain text search: the first place where key stands counts, even inside a longer word. For
    // "width = 2560" the loops step over " = " and build 2, 25, 256, 2560. A character other than
    // a digit at that point, such as a quote, gives 0.
    const char* at = strstr(text, key);
    if (at == nullptr) {
        return 0;
    }
    at += strlen(key);
    while (*at == ' ' || *at == '\t' || *at == '=') {
        ++at;
    }
    UINT32 value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + static_cast<UINT32>(*at - '0');
    }
    return value;
}

// The size of the first [[monitors]] entry; config.toml's global table has no width or height.
bool read_first_monitor_size(UINT32& width, UINT32& height) {
    wchar_t path[MAX_PATH + 16];
    wsprintfW(path, L"%s\\config.toml", g_data_folder);
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = GetFileSize(file, nullptr);
    // INVALID_FILE_SIZE is the largest DWORD, and adding 1 would wrap it to 0, so it is sorted out
    // before the allocation. The extra byte is for the terminator that strstr needs.
    char* text = size == INVALID_FILE_SIZE ? nullptr : static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    DWORD read = 0;
    const BOOL ok = text != nullptr && ReadFile(file, text, size, &read, nullptr);
    CloseHandle(file);
    if (ok) {
        text[read] = '\0';
        width = number_after(text, "width");
        height = number_after(text, "height");
    }
    free_memory(text);
    // number_after gives 0 for a missing key, so a size with a 0 in it counts as not found.
    return ok && width != 0 && height != 0;
}

// Owns two arrays from the process heap and has no destructor, so a successful query needs a
// release on every way out.
struct DisplayConfig {
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    DISPLAYCONFIG_PATH_INFO* paths = nullptr;
    DISPLAYCONFIG_MODE_INFO* modes = nullptr;
};

void release(DisplayConfig& config) {
    free_memory(config.paths);
    free_memory(config.modes);
    config = DisplayConfig{};
}

// Asks for the array sizes, allocates, then reads the active paths and their modes. config must be
// empty on entry, as its pointers are overwritten without being freed. Success means at least one
// path, which lets apply use paths[0]; after a failure the struct owns nothing.
bool query(DisplayConfig& config) {
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &config.path_count, &config.mode_count) != ERROR_SUCCESS) {
        return false;
    }
    config.paths = static_cast<DISPLAYCONFIG_PATH_INFO*>(
        HeapAlloc(GetProcessHeap(), 0, config.path_count * sizeof(DISPLAYCONFIG_PATH_INFO)));
    config.modes = static_cast<DISPLAYCONFIG_MODE_INFO*>(
        HeapAlloc(GetProcessHeap(), 0, config.mode_count * sizeof(DISPLAYCONFIG_MODE_INFO)));
    // The chain stops at the first failure, so QueryDisplayConfig gets no null array. It takes the
    // counts as capacities and returns the numbers it filled in.
    if (config.paths == nullptr || config.modes == nullptr ||
        QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &config.path_count, config.paths, &config.mode_count, config.modes,
                           nullptr) != ERROR_SUCCESS ||
        config.path_count == 0) {
        release(config);
        return false;
    }
    return true;
}

void apply() {
    UINT32 width = 0;
    UINT32 height = 0;
    if (!read_first_monitor_size(width, height)) {
        append_log("Keine Monitorgröße in config.toml");
        return;
    }

    DisplayConfig config;
    if (!query(config)) {
        append_log("QueryDisplayConfig fehlgeschlagen");
        return;
    }
    // Refers into config.paths and is valid only until the release below; the ids are copied into
    // the two requests before that.
    const DISPLAYCONFIG_PATH_INFO& path = config.paths[0];
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof target;
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    const bool named = DisplayConfigGetDeviceInfo(&source.header) == ERROR_SUCCESS &&
                       DisplayConfigGetDeviceInfo(&target.header) == ERROR_SUCCESS;
    release(config);
    if (!named) {
        append_log("DisplayConfigGetDeviceInfo fehlgeschlagen");
        return;
    }
    char monitor[256];
    WideCharToMultiByte(CP_UTF8, 0, target.monitorDevicePath, -1, monitor, sizeof monitor, nullptr, nullptr);

    // With a topology flag the path and mode arrays have to be null and their counts 0; Windows
    // picks the configuration itself.
    if (SetDisplayConfig(0, nullptr, 0, nullptr, SDC_APPLY | SDC_TOPOLOGY_EXTEND) != ERROR_SUCCESS) {
        append_log("Fehler beim Setzen der Topologie");
        return;
    }
    append_log("Topologie 'extend' erfolgreich gesetzt");
    // Blocks the calling thread. In the tray run that is the message loop's thread, so the menu
    // and the timer wait as well.
    Sleep(500);

    // The topology change may have changed every path, so the joint change edits a fresh query.
    if (!query(config)) {
        append_log("QueryDisplayConfig fehlgeschlagen");
        return;
    }
    // Paths refer to modes by index. A path without a source mode has the index 0xFFFFFFFF, which
    // the comparison with mode_count sorts out before the array is touched.
    const UINT32 mode_index = config.paths[0].sourceInfo.modeInfoIdx;
    bool changed = false;
    if (mode_index < config.mode_count) {
        config.modes[mode_index].sourceMode.width = width;
        config.modes[mode_index].sourceMode.height = height;
        // The full arrays go back with one source mode edited, so the other displays are handed
        // over as they were queried.
        changed = SetDisplayConfig(config.path_count, config.paths, config.mode_count, config.modes,
                                   JOINT_CHANGE_FLAGS) == ERROR_SUCCESS;
    }
    release(config);
    char line[512];
    if (changed) {
        wsprintfA(line, "Auflösung für %s auf %ux%u gesetzt", monitor, width, height);
    } else {
        wsprintfA(line, "Fehler beim Setzen der Auflösung für %s", monitor);
    }
    append_log(line);
}

void show_menu(HWND window) {
    POINT cursor;
    GetCursorPos(&cursor);
    // The window must be in the foreground, or the menu stays open when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenu(g_menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window, nullptr);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DEVICECHANGE:
            if (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) {
                // SetTimer with an id already running on this window restarts that timer. Events
                // at 0 s, 0.5 s and 1.8 s thus lead to one apply, at about 3.8 s.
                SetTimer(window, DEBOUNCE_TIMER_ID, DEBOUNCE_MS, nullptr);
            }
            return TRUE;
        case WM_TIMER:
            if (wparam == DEBOUNCE_TIMER_ID) {
                // A window timer keeps firing until it is killed; without this, apply would run
                // again every 2 s.
                KillTimer(window, DEBOUNCE_TIMER_ID);
                apply();
            }
            return 0;
        case TRAY_MESSAGE:
            if (lparam == WM_LBUTTONDOWN || lparam == WM_RBUTTONDOWN) {
                show_menu(window);
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == MENU_APPLY) {
                apply();
            } else if (LOWORD(wparam) == MENU_QUIT) {
                // DestroyWindow sends WM_DESTROY, which removes the icon and posts WM_QUIT, and
                // that ends the loop in run_tray. WM_CLOSE comes to the same end through
                // DefWindowProcW.
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            Shell_NotifyIconW(NIM_DELETE, &g_icon);
            PostQuitMessage(0);
            return 0;
        default:
            // A registered message number is known only at run time, so it cannot be a case label.
            // The shell broadcasts this one when it creates the taskbar anew, and icons then have
            // to be added again.
            if (message == g_taskbar_created && message != 0) {
                Shell_NotifyIconW(NIM_DELETE, &g_icon);
                Shell_NotifyIconW(NIM_ADD, &g_icon);
                return 0;
            }
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

int run_tray(HINSTANCE instance) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VeyraBaselineWindow";
    if (RegisterClassW(&window_class) == 0) {
        return 1;
    }
    // Without WS_VISIBLE or a ShowWindow call the window stays hidden. It is still a top-level
    // window, not a message-only one, because broadcasts such as TaskbarCreated do not reach
    // message-only windows.
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"veyra baseline", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }

    // Arrivals and removals of a device interface are sent to windows registered for its class. If
    // registering fails, the menu still works, but a monitor change no longer starts the timer.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = MONITOR_INTERFACE;
    HDEVNOTIFY notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

    g_menu = CreatePopupMenu();
    AppendMenuW(g_menu, MF_STRING, MENU_APPLY, L"Jetzt anwenden");
    AppendMenuW(g_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(g_menu, MF_STRING, MENU_QUIT, L"Beenden");

    g_taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    g_icon.cbSize = sizeof g_icon;
    g_icon.hWnd = window;
    g_icon.uID = TRAY_ICON_ID;
    g_icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    g_icon.uCallbackMessage = TRAY_MESSAGE;
    g_icon.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(VEYRA_ICON_RESOURCE_ID), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    lstrcpyW(g_icon.szTip, L"veyra");
    // The same line as veyra's, so that the time to the icon can be measured alike.
    append_log(Shell_NotifyIconW(NIM_ADD, &g_icon) ? "Tray-Icon erstellt" : "Konnte Tray-Icon nicht erstellen");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    if (notification != nullptr) {
        UnregisterDeviceNotification(notification);
    }
    // The menu is not attached to the window, so destroying the window did not free it. The icon
    // was loaded without LR_SHARED and has to be destroyed here, after WM_DESTROY took it out of
    // the tray.
    DestroyMenu(g_menu);
    if (g_icon.hIcon != nullptr) {
        DestroyIcon(g_icon.hIcon);
    }
    return 0;
}

bool has_apply_now_flag() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        found = found || lstrcmpW(arguments[i], L"--apply-now") == 0;
    }
    LocalFree(arguments);
    return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    wchar_t appdata[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    wsprintfW(g_data_folder, L"%s\\veyra", appdata);
    // Has to come before the first append_log, which cannot create the folder. The call fails when
    // the folder exists already, so its result is not checked.
    CreateDirectoryW(g_data_folder, nullptr);

    if (has_apply_now_flag()) {
        // The exit code is 0 whatever apply achieved; the outcome stands in the log alone.
        apply();
        return 0;
    }
    return run_tray(instance);
}
