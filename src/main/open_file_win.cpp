#include "main/open_file_win.hpp"

#include <windows.h>
#include <shellapi.h>

#include "common/com_win.hpp"
#include "common/error_text_win.hpp"
#include "common/handles_win.hpp"
#include "common/wide_text_win.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// notepad.exe of the system folder, never one found along the search path.
Result<void> open_in_notepad(const std::wstring& file) {
    wchar_t folder[MAX_PATH + 1] = {};
    SetLastError(ERROR_SUCCESS);
    const UINT length = GetSystemDirectoryW(folder, static_cast<UINT>(std::size(folder)));
    if (length == 0 || length >= std::size(folder)) {
        const DWORD error = GetLastError();
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"GetSystemDirectoryW"}))};
    }
    const std::wstring notepad = std::wstring(folder, length) + L"\\notepad.exe";
    // A path holds no quotation mark, so quoting it keeps its blanks.
    std::wstring command_line = L"\"" + notepad + L"\" \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    SetLastError(ERROR_SUCCESS);
    if (!CreateProcessW(notepad.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        const DWORD error = GetLastError();
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"CreateProcessW"}))};
    }
    // Not waited for: both handles go at once.
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);
    return {};
}

}  // namespace

Result<void> open_in_editor(const std::string& path) {
    const ComApartment com;
    if (FAILED(com.result())) {
        return Error{windows_error_text(static_cast<DWORD>(com.result()))};
    }
    const std::wstring file = to_wide(path);
    // The menu's choice gave veyra the foreground; the editor may take it.
    (void)AllowSetForegroundWindow(ASFW_ANY);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // No dialog of the shell's own; the launch is complete on return, before COM goes.
    execute.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = L"open";
    execute.lpFile = file.c_str();
    execute.nShow = SW_SHOWNORMAL;
    SetLastError(ERROR_SUCCESS);
    if (ShellExecuteExW(&execute)) {
        return {};
    }
    const DWORD error = GetLastError();
    const bool no_association =
        error == ERROR_NO_ASSOCIATION || reinterpret_cast<INT_PTR>(execute.hInstApp) == SE_ERR_NOASSOC;
    if (!no_association) {
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"ShellExecuteExW"}))};
    }
    return open_in_notepad(file);
}

}  // namespace veyra
