/*
 * Starts programs for the tests and follows them to their end. launch turns a request into one
 * quoted command line and one environment block, and wraps the new process handle in a
 * ChildProcess. With that the caller can look for the program's window by process id, wait for the
 * exit code or end the program.
 */
#include "child_process.hpp"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace veyra::tests {
namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

std::wstring quote_argument(const std::wstring& argument) {
    // An empty argument needs the quotes too, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    // Backslashes are escapes only in front of a quote, so a run is held back until the next
    // character decides. Before a quote it is doubled and one more escapes the quote: a\"b becomes
    // "a\\\"b".
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

}  // namespace

ChildProcess::~ChildProcess() {
    // A zero timeout only asks whether the process still runs.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        terminate();
    }
}

std::optional<DWORD> ChildProcess::wait_for_exit(DWORD timeout_ms) {
    if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void ChildProcess::terminate() {
    TerminateProcess(process_.get(), 99);
    // TerminateProcess returns before the process is gone, hence the wait of at most five seconds.
    WaitForSingleObject(process_.get(), 5000);
}

std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line = quote_argument(program);
    for (const auto& argument : arguments) {
        line += L' ';
        line += quote_argument(argument);
    }
    return line;
}

std::wstring build_environment_block(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::wstring> variables;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != 0; entry += wcslen(entry) + 1) {
            variables.emplace_back(entry);
        }
        FreeEnvironmentStringsW(block);
    }
    // Changes apply in order, so a later one of the same name wins. The old entry is erased even
    // when a new value follows, or the name would stand twice; Path and PATH count as one.
    for (const auto& change : changes) {
        std::erase_if(variables, [&](const std::wstring& variable) {
            const auto equals = variable.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            return equals != std::wstring::npos &&
                   same_name(std::wstring_view(variable).substr(0, equals), change.name);
        });
        if (change.value) {
            variables.push_back(change.name + L"=" + *change.value);
        }
    }
    std::wstring block;
    for (const auto& variable : variables) {
        block += variable;
        block += L'\0';
    }
    // One more 0 after the last entry's own ends the block.
    block += L'\0';
    return block;
}

std::optional<ChildProcess> launch(const LaunchRequest& request, std::string* error) {
    // CreateProcessW may write into the command line, so it gets a modifiable string.
    std::wstring command_line = build_command_line(request.program, request.arguments);
    std::wstring environment = build_environment_block(request.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No handles are inherited: a child must not keep a reader's pipe open (see the test notes).
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (request.debugged ? DEBUG_ONLY_THIS_PROCESS : 0);
    if (!CreateProcessW(request.program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags,
                        environment.data(), request.working_directory ? request.working_directory->c_str() : nullptr,
                        &startup, &info)) {
        if (error != nullptr) {
            *error = "CreateProcessW failed with error " + std::to_string(GetLastError());
        }
        return std::nullopt;
    }
    unique_handle process(info.hProcess);
    const unique_handle thread(info.hThread);  // not needed: the process handle is enough
    return ChildProcess(std::move(process), info.dwProcessId);
}

HWND wait_for_window(DWORD process_id, const wchar_t* window_class, const wchar_t* title, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        // Other processes can own windows of the same class and title, so each search goes on
        // after the last match.
        for (HWND window = FindWindowExW(nullptr, nullptr, window_class, title); window != nullptr;
             window = FindWindowExW(nullptr, window, window_class, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_id) {
                return window;
            }
        }
        // Checked after a full pass, so a timeout of 0 still looks once.
        if (GetTickCount64() >= deadline) {
            return nullptr;
        }
        Sleep(20);
    }
}

}  // namespace veyra::tests
