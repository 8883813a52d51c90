/*
 * Reads, writes and deletes the Startup shortcut through the shell's COM objects and plain file
 * calls. The public functions that do the work first set up COM, then find the shortcut's path
 * and, to compare or write, the path of the running program. The helpers log nothing and hand
 * errors back as a Result; the public functions turn those into a log line or a plain false. A new
 * shortcut is finished under a staging name before it takes the real one, so a failed save leaves
 * the old veyra.lnk as it was.
 */
#include "main/autostart.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "common/com_win.hpp"
#include "common/error_text_win.hpp"
#include "common/handles_win.hpp"
#include "common/path_text.hpp"
#include "common/result.hpp"
#include "common/wide_text_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// A wchar_t is one UTF-16 unit on Windows, so the text is viewed in place; the view must not
// outlive it.
std::u16string_view units(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

Error hresult_error(HRESULT result) {
    return Error{windows_error_text(static_cast<DWORD>(result))};
}

// veyra.lnk in the user's Startup folder. Only a write needs the folder to be there, and makes
// it when it is missing.
Result<std::wstring> shortcut_path(bool make_folder) {
    PWSTR folder = nullptr;
    // Without the check, a missing Startup folder still yields its path, and the later file call
    // reports that nothing is there.
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_Startup, make_folder ? KF_FLAG_CREATE : KF_FLAG_DONT_VERIFY, nullptr, &folder);
    const unique_cotaskmem_text owner(folder);  // freed whatever the result
    if (FAILED(result)) {
        return hresult_error(result);
    }
    return to_wide(join_path(from_wide(folder), "veyra.lnk"));
}

// The shortcut is written whole under this name beside veyra.lnk, then renamed over it.
std::wstring staging_path(const std::wstring& shortcut) {
    return shortcut + L".tmp";
}

// GetModuleFileNameW cuts a path that does not fit and returns the full buffer size, so only a
// length below the size is a whole path. Otherwise the buffer doubles, from 260 to 520 and on to
// 33280, where a path that still does not fit becomes an error.
Result<std::wstring> this_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // Cleared so that a code left by an earlier call is not reported as this one's.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            const DWORD error = GetLastError();
            return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"GetModuleFileNameW"}))};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {  // the longest path Windows has
            return Error{windows_error_text(ERROR_INSUFFICIENT_BUFFER)};
        }
        path.resize(path.size() * 2);
    }
}

Result<com_ptr<IShellLinkW>> new_shell_link() {
    void* link = nullptr;
    const HRESULT result = create_com_object(CLSID_ShellLink, IID_IShellLinkW, &link);
    if (FAILED(result)) {
        return hresult_error(result);
    }
    // The cast from void* holds only because the interface asked for above is the same type.
    return com_ptr<IShellLinkW>(static_cast<IShellLinkW*>(link));
}

// The link object offers file access as a second interface on itself, so Load and Save work on the
// same target and folder that IShellLinkW reads and sets.
Result<com_ptr<IPersistFile>> persist_file(IShellLinkW& link) {
    void* file = nullptr;
    const HRESULT result = link.QueryInterface(IID_IPersistFile, &file);
    if (FAILED(result)) {
        return hresult_error(result);
    }
    return com_ptr<IPersistFile>(static_cast<IPersistFile*>(file));
}

// The target the shortcut file names; empty for one that names no file.
Result<std::wstring> shortcut_target(const std::wstring& shortcut) {
    Result<com_ptr<IShellLinkW>> link = new_shell_link();
    if (!link) {
        return Error{link.error()};
    }
    Result<com_ptr<IPersistFile>> file = persist_file(*link.value().get());
    if (!file) {
        return Error{file.error()};
    }
    if (const HRESULT loaded = file.value().get()->Load(shortcut.c_str(), STGM_READ); FAILED(loaded)) {
        return hresult_error(loaded);
    }
    std::wstring target(32768, L'\0');
    const HRESULT result = link.value().get()->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0);
    if (FAILED(result)) {
        return hresult_error(result);
    }
    // S_FALSE passes the FAILED check but means the link has no path, as with one to a purely
    // virtual shell item.
    if (result != S_OK) {
        return std::wstring();
    }
    // Cut at the terminator, since same_windows_path compares lengths first and the unused rest of
    // the buffer would defeat every match.
    target.resize(target.find(L'\0'));
    return target;
}

Result<void> write_shortcut(const std::wstring& shortcut, const std::wstring& executable) {
    const std::optional<std::string> folder = containing_folder(from_wide(executable));
    Result<com_ptr<IShellLinkW>> link = new_shell_link();
    if (!link) {
        return Error{link.error()};
    }
    IShellLinkW& shell_link = *link.value().get();
    if (const HRESULT set = shell_link.SetPath(executable.c_str()); FAILED(set)) {
        return hresult_error(set);
    }
    // With no containing folder to be had, the shortcut is still written, only without a working
    // folder.
    if (folder) {
        if (const HRESULT set = shell_link.SetWorkingDirectory(to_wide(*folder).c_str()); FAILED(set)) {
            return hresult_error(set);
        }
    }
    Result<com_ptr<IPersistFile>> file = persist_file(shell_link);
    if (!file) {
        return Error{file.error()};
    }
    const std::wstring staging = staging_path(shortcut);
    if (const HRESULT saved = file.value().get()->Save(staging.c_str(), TRUE); FAILED(saved)) {
        (void)DeleteFileW(staging.c_str());  // whatever part of it was written
        return hresult_error(saved);
    }
    SetLastError(ERROR_SUCCESS);
    // Both names lie in the same folder, so this is a rename within one volume that replaces an
    // old shortcut.
    if (!MoveFileExW(staging.c_str(), shortcut.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before the clean-up below, whose own DeleteFileW may overwrite the code.
        const DWORD error = GetLastError();
        (void)DeleteFileW(staging.c_str());
        return Error{failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"MoveFileExW"}))};
    }
    return {};
}

}  // namespace

bool autostart_points_here() {
    // Declared first so that it is destroyed last, after every COM pointer the helpers use has
    // been released.
    const ComApartment com;
    if (FAILED(com.result())) {
        return false;
    }
    const Result<std::wstring> shortcut = shortcut_path(false);
    const Result<std::wstring> executable = this_executable();
    if (!shortcut || !executable) {
        return false;
    }
    // A missing veyra.lnk makes the load fail and ends here as false, and so does a link without a
    // path, whose empty target cannot equal the program's.
    const Result<std::wstring> target = shortcut_target(shortcut.value());
    return target && same_windows_path(units(target.value()), units(executable.value()));
}

bool enable_autostart() {
    const ComApartment com;
    if (FAILED(com.result())) {
        write_log(log_text::AUTOSTART_NOT_WRITTEN, {windows_error_text(static_cast<DWORD>(com.result()))});
        return false;
    }
    // The folder is created here if need be, since the save cannot make it.
    const Result<std::wstring> shortcut = shortcut_path(true);
    if (!shortcut) {
        write_log(log_text::AUTOSTART_NOT_WRITTEN, {shortcut.error()});
        return false;
    }
    const Result<std::wstring> executable = this_executable();
    if (!executable) {
        write_log(log_text::AUTOSTART_NOT_WRITTEN, {executable.error()});
        return false;
    }
    if (const Result<void> written = write_shortcut(shortcut.value(), executable.value()); !written) {
        write_log(log_text::AUTOSTART_NOT_WRITTEN, {written.error()});
        return false;
    }
    write_log(log_text::AUTOSTART_WRITTEN, {from_wide(shortcut.value())});
    return true;
}

bool disable_autostart() {
    const ComApartment com;
    if (FAILED(com.result())) {
        write_log(log_text::AUTOSTART_NOT_REMOVED, {windows_error_text(static_cast<DWORD>(com.result()))});
        return false;
    }
    const Result<std::wstring> shortcut = shortcut_path(false);
    if (!shortcut) {
        write_log(log_text::AUTOSTART_NOT_REMOVED, {shortcut.error()});
        return false;
    }
    (void)DeleteFileW(staging_path(shortcut.value()).c_str());  // a write cut short left it
    // Cleared after the staging file's removal, which usually fails for want of a file and would
    // leave its code behind.
    SetLastError(ERROR_SUCCESS);
    if (DeleteFileW(shortcut.value().c_str())) {
        write_log(log_text::AUTOSTART_REMOVED, {from_wide(shortcut.value())});
        return true;
    }
    const DWORD error = GetLastError();
    // Already gone counts as success, whether the file or the whole Startup folder is missing.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        write_log(log_text::AUTOSTART_ABSENT, {from_wide(shortcut.value())});
        return true;
    }
    write_log(log_text::AUTOSTART_NOT_REMOVED,
              {failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"DeleteFileW"}))});
    return false;
}

// A shortcut to another copy of the program, or one that cannot be read, counts as not pointing
// here, so the toggle overwrites it instead of removing it.
void toggle_autostart() {
    if (autostart_points_here()) {
        (void)disable_autostart();
    } else {
        (void)enable_autostart();
    }
}

}  // namespace veyra
