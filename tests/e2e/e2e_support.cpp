#include "e2e_support.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "reference_window.hpp"

namespace veyra::tests {

std::filesystem::path veyra_exe() {
    return program_folder() / "veyra.exe";
}

VeyraHome::VeyraHome(bool with_data_folder) {
    if (with_data_folder) {
        std::filesystem::create_directory(data_folder());
    }
}

// A log that does not exist yet gives an empty list, so this can be called before veyra has
// written anything. A last line without its newline is returned too.
std::vector<std::string> VeyraHome::log_lines() const {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(log_file())) {
        return lines;
    }
    std::istringstream in(read_bytes(log_file()));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> VeyraHome::log_messages() const {
    return read_log_messages(log_file());
}

LaunchRequest VeyraHome::request(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment,
                                 std::optional<std::filesystem::path> working_directory,
                                 const std::filesystem::path& program) const {
    LaunchRequest request;
    request.program = program.wstring();
    request.arguments = std::move(arguments);
    // Points the child at this home's own folder; the caller's changes follow it in the list, in
    // their given order.
    request.environment.push_back({L"APPDATA", appdata().wstring()});
    request.environment.insert(request.environment.end(), environment.begin(), environment.end());
    if (working_directory) {
        request.working_directory = working_directory->wstring();
    }
    return request;
}

ChildProcess VeyraHome::start(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment,
                              std::optional<std::filesystem::path> working_directory,
                              const std::filesystem::path& program) const {
    std::string error;
    auto child =
        launch(request(std::move(arguments), std::move(environment), std::move(working_directory), program), &error);
    if (!child) {
        throw std::runtime_error(error);
    }
    return std::move(*child);
}

// A timeout throws rather than returning a number, since any DWORD could be a real exit code.
DWORD VeyraHome::run(std::vector<std::wstring> arguments, std::vector<EnvironmentChange> environment,
                     std::optional<std::filesystem::path> working_directory) const {
    ChildProcess child = start(std::move(arguments), std::move(environment), std::move(working_directory));
    const auto code = child.wait_for_exit(RUN_TIMEOUT_MS);
    if (!code) {
        throw std::runtime_error("veyra.exe did not end in time");
    }
    return *code;
}

std::string size_text(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string resolution_set(Size size) {
    return "Auflösung für " + WINE_MONITOR + " auf " + size_text(size) + " gesetzt";
}

std::ptrdiff_t count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

Size desktop_size() {
    DEVMODEW mode{};
    // Windows requires dmSize to be set before the call, as it tells the structure's version.
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0)) {
        throw std::runtime_error("the desktop's size cannot be read");
    }
    return {mode.dmPelsWidth, mode.dmPelsHeight};
}

bool set_desktop_size(Size size) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = size.width;
    mode.dmPelsHeight = size.height;
    // Only members flagged here are taken from the structure. The flags argument of 0 below
    // changes the mode for now without storing it in the registry.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

// Tests compare this text byte for byte, so key order and blank lines matter. The id stands in a
// TOML literal string, where backslashes need no doubling; an id containing a single quote would
// end it early.
std::string config_with_monitor(const std::string& deviceid, Size size) {
    return "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n\n[[monitors]]\ndeviceid = '" + deviceid +
           "'\nsetonstart = 1\nsetonchange = 1\nwidth = " + std::to_string(size.width) +
           "\nheight = " + std::to_string(size.height) + "\n";
}

HWND wait_for_watcher_window(const ChildProcess& process, DWORD timeout_ms) {
    return wait_for_window(process.id(), L"VeyraWatcherWindow", L"veyra", timeout_ms);
}

// Bears the class and title that wait_for_watcher_window looks for, but belongs to the test's own
// process.
unique_hwnd create_watcher_stand_in() {
    return create_hidden_window(GetModuleHandleW(nullptr), L"VeyraWatcherWindow", L"veyra", &DefWindowProcW);
}

DWORD close_tray_instance(ChildProcess& process) {
    const HWND window = wait_for_watcher_window(process);
    if (window == nullptr) {
        throw std::runtime_error("no watcher window to close");
    }
    // Posting returns without waiting for the window to handle the message, so the exit is awaited
    // separately, with a limit.
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto code = process.wait_for_exit(RUN_TIMEOUT_MS);
    if (!code) {
        throw std::runtime_error("veyra.exe did not end after WM_CLOSE");
    }
    return *code;
}

std::vector<std::filesystem::path> backups_in(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = utf8(entry.path().filename());
        // True only for a match at position 0. The prefix "config." therefore also finds
        // config.toml itself. The order of the results is unspecified, so callers that need one
        // must sort.
        if (name.rfind(prefix, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Looks before checking the deadline, so even a timeout of 0 reads the log once. With 50 ms it
// looks at about 0, 20, 40 and 60 ms, then gives up. A matching message from earlier counts as
// well.
bool wait_for_log_message(const VeyraHome& home, const std::string& message, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        const auto messages = home.log_messages();
        if (std::find(messages.begin(), messages.end(), message) != messages.end()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(20);
    }
}

void sleep_until(ULONGLONG tick) {
    // The comparison guards the unsigned subtraction: a tick already past would wrap round to a
    // huge wait.
    if (const ULONGLONG now = GetTickCount64(); now < tick) {
        Sleep(static_cast<DWORD>(tick - now));
    }
}

}  // namespace veyra::tests
