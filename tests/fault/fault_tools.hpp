#pragma once

// The means by which the fault matrix makes Windows calls of a running veyra.exe fail for real:
// each one changes something outside the program (a file held open, a table of the window
// system filled up, a hook, a refusing tray, a full disk) and puts it back when it goes.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/handles_win.hpp"
#include "full_disk.hpp"
#include "test_handles.hpp"

namespace veyra::tests {

// A file or folder held open by the test with the given sharing, as another program would.
class HeldFile {
public:
    HeldFile(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0);
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return handle_.valid(); }

private:
    unique_file handle_;
};

// The global atom table of the window station filled to the last entry but for the given number
// of entries. Window classes take their names from it, so RegisterClassExW fails while it is full.
// Filling takes a second or more under load; a test that must fill it while veyra is between two
// steps fills it before the start, leaves a few entries for the start-up, and takes the rest with
// refill(), which is quick.
class AtomFlood {
public:
    explicit AtomFlood(std::size_t left_free = 0);
    AtomFlood(const AtomFlood&) = delete;
    AtomFlood& operator=(const AtomFlood&) = delete;
    ~AtomFlood() { release(); }

    // Fills the table again, then gives the given number of entries back: true when it was full.
    bool refill(std::size_t left_free);
    // True when the table was filled up before entries were given back.
    bool filled() const { return filled_; }
    void release();

private:
    std::vector<ATOM> atoms_;
    bool filled_ = false;
};

// Wine's table of window-system handles (windows, menus, icons: one table for every process)
// filled with menus of this process, then the given number of entries given back. As with the
// atom table, refill() tops it up quickly once the table was filled before.
class MenuFlood {
public:
    explicit MenuFlood(std::size_t left_free);
    MenuFlood(const MenuFlood&) = delete;
    MenuFlood& operator=(const MenuFlood&) = delete;
    ~MenuFlood() { release(); }

    // Fills the table again, then gives the given number of entries back: true when it was full.
    bool refill(std::size_t left_free);
    // True when the table was filled up before entries were given back.
    bool filled() const { return filled_; }
    void release();

private:
    std::vector<unique_hmenu> menus_;
    bool filled_ = false;
};

// A system-wide CBT hook from veyra_refusing_hook.dll that refuses one of veyra's window classes.
class RefusingHook {
public:
    // procedure: "refuse_watcher_window", "refuse_watcher_window_without_code" or "refuse_tray_window".
    explicit RefusingHook(const char* procedure);
    RefusingHook(const RefusingHook&) = delete;
    RefusingHook& operator=(const RefusingHook&) = delete;

    bool installed() const { return hook_.valid(); }

private:
    // The DLL stays loaded until the hook that runs its code is gone.
    unique_hmodule module_;
    unique_hhook hook_;
};

// A hidden top-level window of the shell's tray class, above the real one, that answers every
// Shell_NotifyIconW request with FALSE: Shell_NotifyIconW sends to the first such window it
// finds. Runs its own message loop, since the request is a sent message.
class RefusingTray {
public:
    RefusingTray();
    RefusingTray(const RefusingTray&) = delete;
    RefusingTray& operator=(const RefusingTray&) = delete;
    ~RefusingTray() { close(); }

    // True once the window exists and is the one Shell_NotifyIconW will find.
    bool in_front() const;
    // How many NIM_ADD requests it has refused.
    int refused_adds() const { return refused_adds_.load(); }
    void close();

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run(HANDLE ready);

    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<DWORD> thread_id_{0};
    std::atomic<int> refused_adds_{0};
};

// True when the shell's tray holds the icon (owner window, uID): NIM_MODIFY with nothing to
// modify succeeds only for an icon the tray has.
bool tray_has_icon(HWND owner, UINT id);

// Lets every top-level window know that the taskbar was created anew, as a restarted shell does.
void broadcast_taskbar_created();

}  // namespace veyra::tests
