#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/handles_win.hpp"

namespace veyra::tests {

// One change of the child's environment; no value removes the variable.
struct EnvironmentChange {
    std::wstring name;
    std::optional<std::wstring> value;
};

struct LaunchRequest {
    std::wstring program;
    std::vector<std::wstring> arguments;
    std::vector<EnvironmentChange> environment;
    std::optional<std::wstring> working_directory;
    bool debugged = false;  // started with the calling thread as its debugger
};

// A started program; still running when dropped, it is terminated, so that a failed test
// leaves no instance behind that holds the single-instance mutex.
class ChildProcess {
public:
    ChildProcess(unique_handle process, DWORD id) : process_(std::move(process)), id_(id) {}
    ChildProcess(ChildProcess&& other) noexcept = default;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    DWORD id() const { return id_; }
    // For queries of the running process (its memory, its times); still owned here.
    HANDLE handle() const { return process_.get(); }
    // The exit code, or nothing when the process still runs after the timeout.
    std::optional<DWORD> wait_for_exit(DWORD timeout_ms);
    void terminate();

private:
    unique_handle process_;
    DWORD id_;
};

// The command line that the standard Windows splitting turns back into these arguments.
std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

// This process's environment block with the changes applied (names compared ignoring case).
std::wstring build_environment_block(const std::vector<EnvironmentChange>& changes);

// Starts the program; on failure gives nothing and the error text.
std::optional<ChildProcess> launch(const LaunchRequest& request, std::string* error = nullptr);

// Polls every 20 ms for a top-level window of the class and title that belongs to the process.
HWND wait_for_window(DWORD process_id, const wchar_t* window_class, const wchar_t* title, DWORD timeout_ms);

}  // namespace veyra::tests
