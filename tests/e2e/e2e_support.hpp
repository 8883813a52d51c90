#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "test_files.hpp"

namespace veyra::tests {

inline constexpr DWORD RUN_TIMEOUT_MS = 30000;

std::filesystem::path veyra_exe();

// A user's profile for one test: an APPDATA folder of its own, with or without veyra's data
// folder in it, and the means to run veyra.exe against it.
class VeyraHome {
public:
    explicit VeyraHome(bool with_data_folder = true);

    const std::filesystem::path& appdata() const { return dir_.path(); }
    std::filesystem::path data_folder() const { return dir_ / "veyra"; }
    std::filesystem::path log_file() const { return data_folder() / "veyra.log"; }
    std::filesystem::path config_file() const { return data_folder() / "config.toml"; }

    // The log's lines without their line feeds; empty when there is no log.
    std::vector<std::string> log_lines() const;
    // The log's lines with their timestamps cut off.
    std::vector<std::string> log_messages() const;

    // What starts veyra.exe with APPDATA pointing here (further environment changes may follow).
    LaunchRequest request(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment = {},
                          std::optional<std::filesystem::path> working_directory = std::nullopt,
                          const std::filesystem::path& program = veyra_exe()) const;
    // Starts it.
    ChildProcess start(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment = {},
                       std::optional<std::filesystem::path> working_directory = std::nullopt,
                       const std::filesystem::path& program = veyra_exe()) const;
    // Runs veyra.exe to its end and returns its exit code.
    DWORD run(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment = {},
              std::optional<std::filesystem::path> working_directory = std::nullopt) const;

private:
    TempDir dir_;
};

// The id Wine's display functions give the one monitor of the virtual desktop.
inline const std::string WINE_MONITOR = R"(DISPLAY\DEFAULT_MONITOR\0000&0000)";
// The device path it comes from, which the baseline program logs.
inline const std::string WINE_MONITOR_PATH =
    R"(\\?\DISPLAY#Default_Monitor#0000&0000#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7})";

// Log lines that several end-to-end tests look for.
inline const std::string SECOND_INSTANCE = "Es läuft bereits eine Instanz von veyra, beende mich selbst";
inline const std::string EVENT_LINE = "Monitor-Konfigurationsänderung erkannt (Plug & Play), starte Debounce-Timer";
inline const std::string APPLY_CHOSEN = "Tray: 'Jetzt anwenden' ausgewählt - lade Konfiguration neu und wende sie an";
inline const std::string ONE_MONITOR = "1 aktive Monitor(e) erkannt";

struct Size {
    DWORD width;
    DWORD height;
    friend bool operator==(const Size&, const Size&) = default;
};

// A size as the log lines give it: "1600x900".
std::string size_text(Size size);
// The line of a resolution set for Wine's monitor.
std::string resolution_set(Size size);

// How often the line stands among the lines.
std::ptrdiff_t count(const std::vector<std::string>& lines, const std::string& line);

// The current size of the test run's virtual desktop, and a way to set it back.
Size desktop_size();
bool set_desktop_size(Size size);

// config.toml as veyra writes it for the default global section and one monitor.
std::string config_with_monitor(const std::string& deviceid, Size size);

// The watcher window of a running tray instance, once it exists.
HWND wait_for_watcher_window(const ChildProcess& process, DWORD timeout_ms = RUN_TIMEOUT_MS);

// A window of the watcher's class and title made by the test on the calling thread. It answers
// every message as DefWindowProcW does: it acts on no quit message and takes no request.
unique_hwnd create_watcher_stand_in();

// Ends a tray instance the way any destruction of its watcher window does, and returns the
// exit code.
DWORD close_tray_instance(ChildProcess& process);

// The copies of broken config.toml files that a save kept in the folder.
std::vector<std::filesystem::path> backups_in(const std::filesystem::path& folder,
                                              const std::string& prefix = "config.defekt-");

// Polls every 20 ms until the log holds a line with this message.
bool wait_for_log_message(const VeyraHome& home, const std::string& message, DWORD timeout_ms = RUN_TIMEOUT_MS);

// Sleeps until GetTickCount64() reaches the tick; returns at once when it has passed.
void sleep_until(ULONGLONG tick);

}  // namespace veyra::tests
