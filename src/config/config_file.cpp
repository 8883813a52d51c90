#include "config/config_file.hpp"

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/path_text.hpp"
#include "common/result.hpp"
#include "common/sha256.hpp"
#include "common/text_convert.hpp"
#include "common/win_clock.hpp"
#include "common/win_error.hpp"
#include "common/win_file.hpp"
#include "common/win_handles.hpp"
#include "common/win_text.hpp"
#include "config/config_format.hpp"
#include "config/config_paths.hpp"
#include "config/save_rule.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// Another program (the user's editor) may hold the file open in any way at the same time.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Names of one second that already exist are skipped; no run keeps a hundred different files
// within one second.
constexpr unsigned MAX_COPY_ATTEMPTS = 100;

// Virus scanners, indexers and backup tools hold a file for a moment; a save waits that out,
// but not for long (about a quarter of a second in all).
constexpr unsigned BUSY_ATTEMPTS = 10;
constexpr DWORD BUSY_PAUSE_MS = 25;

constexpr std::size_t READ_CHUNK = 64 * 1024;

bool is_busy(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Runs the attempt (which gives ERROR_SUCCESS or an error code) again while another program
// keeps the file busy, a few times.
template <class Attempt>
DWORD retry_while_busy(Attempt attempt) {
    for (unsigned tries = 1;; ++tries) {
        const DWORD error = attempt();
        if (!is_busy(error) || tries == BUSY_ATTEMPTS) {
            return error;
        }
        Sleep(BUSY_PAUSE_MS);
    }
}

// ---- What veyra saw ---------------------------------------------------------------------------

// Per path of config.toml, what its last load or successful save saw there: a save replaces
// only bytes that veyra itself loaded or wrote.
struct SeenFiles {
    std::mutex mutex;
    std::map<std::string, FileSight> by_path;
};

SeenFiles& seen_files() {
    static SeenFiles seen;
    return seen;
}

void remember(const std::string& path, const FileSight& sight) {
    SeenFiles& seen = seen_files();
    const std::lock_guard lock(seen.mutex);
    seen.by_path.insert_or_assign(path, sight);
}

std::optional<FileSight> recall(const std::string& path) {
    SeenFiles& seen = seen_files();
    const std::lock_guard lock(seen.mutex);
    const auto found = seen.by_path.find(path);
    if (found == seen.by_path.end()) {
        return std::nullopt;
    }
    return found->second;
}

// ---- Reading ----------------------------------------------------------------------------------

// One read of config.toml.
struct FileRead {
    FileState state = FileState::Missing;
    DWORD error = ERROR_SUCCESS;  // why it is unreadable
    std::string bytes;
    std::wstring final_path;  // the file itself, behind any link; empty when unknown
};

// The path of the opened file with every link resolved ("\\?\C:\..."); empty when the system
// cannot tell.
std::wstring final_path_of(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(length);  // too small: length is the size needed, terminator included
    }
}

FileRead read_file_once(const std::wstring& path) {
    FileRead read;
    const unique_file file(
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        read.error = GetLastError();
        read.state = read.error == ERROR_FILE_NOT_FOUND || read.error == ERROR_PATH_NOT_FOUND ? FileState::Missing
                                                                                              : FileState::Unreadable;
        return read;
    }
    read.state = FileState::Unreadable;
    try {
        std::vector<char> buffer(READ_CHUNK);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                read.error = GetLastError();
                read.bytes.clear();
                return read;
            }
            if (got == 0) {
                break;
            }
            read.bytes.append(buffer.data(), got);
        }
        read.final_path = final_path_of(file.get());
    } catch (const std::bad_alloc&) {
        read.error = ERROR_NOT_ENOUGH_MEMORY;  // a file larger than the memory cannot be read
        read.bytes.clear();
        return read;
    }
    read.state = FileState::Bytes;
    return read;
}

// The read before a save waits out a program that holds the file for a moment.
FileRead read_file_patiently(const std::wstring& path) {
    FileRead read;
    (void)retry_while_busy([&] {
        read = read_file_once(path);
        return read.error;
    });
    return read;
}

FileSight sight_of(const FileRead& read) {
    return read.state == FileState::Bytes ? FileSight{FileState::Bytes, sha256(read.bytes)} : FileSight{read.state, {}};
}

bool loads(const std::string& bytes) {
    return is_valid_utf8(bytes) && parse_config(bytes).ok();
}

// The digest of a file's bytes, read piece by piece; nothing when it cannot be read.
std::optional<Sha256Digest> digest_of_file(const std::wstring& path) {
    const unique_file file(
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    Sha256 hash;
    std::vector<char> buffer(READ_CHUNK);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) {
            return hash.finish();
        }
        hash.update(std::string_view(buffer.data(), got));
    }
}

// ---- Folders ----------------------------------------------------------------------------------

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool exists(const std::string& path) {
    return exists(to_wide(path));
}

// Creates the folder and every missing one above it. One that exists already, or comes into
// being meanwhile, counts as made; anything else standing in its place does not.
Result<void> create_folder(const std::string& folder) {
    if (is_directory(to_wide(folder))) {
        return {};
    }
    std::vector<std::string> to_create{folder};  // deepest first
    for (auto parent = containing_folder(folder); parent && !exists(*parent); parent = containing_folder(*parent)) {
        to_create.push_back(*parent);
    }
    for (auto it = to_create.rbegin(); it != to_create.rend(); ++it) {
        const std::wstring wide = to_wide(*it);
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (!is_directory(wide)) {
                return Error{io_error_text(error)};
            }
        }
    }
    return {};
}

std::string beside(const std::optional<std::string>& folder, std::string_view name) {
    return folder ? join_path(*folder, name) : std::string(name);
}

// ---- Names a save passes through -------------------------------------------------------------

// The names a save uses beside the file it replaces: the new text is written to the first, and
// the replaced file passes through the second on its way out.
std::wstring temporary_name(const std::wstring& target) {
    return target + L".tmp";
}
std::wstring displaced_name(const std::wstring& target) {
    return target + L".old.tmp";
}
// A kept copy is written here, beside config.toml, before it takes its own name.
std::wstring copy_staging_name(const std::string& path) {
    return to_wide(path) + L".copy.tmp";
}

// Removes whatever stands at the name. Removing a hard link's name never touches the file it
// shares its bytes with.
void remove_name(const std::wstring& name) {
    DeleteFileW(name.c_str());
}

// Writes the bytes to a new file at the name and gets them to the disk. The file is created
// exclusively, after whatever stood at its name is gone: a file planted there (a hard link to
// another file, say) would otherwise receive them. On failure nothing is left at the name.
Result<void> write_new_file(const std::wstring& name, std::string_view bytes) {
    remove_name(name);
    unique_file file(
        CreateFileW(name.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return Error{io_error_text(GetLastError())};  // not ours, so not removed
    }
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        remove_name(name);
        return Error{io_error_text(error)};
    }
    if (!CloseHandle(file.release())) {
        const DWORD error = GetLastError();
        remove_name(name);
        return Error{io_error_text(error)};
    }
    return {};
}

// ---- Kept copies ------------------------------------------------------------------------------

// A kept copy in the folder that holds exactly these bytes. Sizes are compared first, so only
// a copy of the same size is read.
std::optional<std::string> find_kept_copy(const std::optional<std::string>& folder, std::string_view bytes,
                                          const Sha256Digest& digest) {
    for (const KeptCopy kind : {KeptCopy::Broken, KeptCopy::External}) {
        WIN32_FIND_DATAW entry{};
        const unique_find search(
            FindFirstFileW(to_wide(beside(folder, kept_copy_pattern(kind))).c_str(), &entry));
        if (!search) {
            continue;
        }
        do {
            const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size != bytes.size()) {
                continue;
            }
            const std::string copy = beside(folder, from_wide(entry.cFileName));
            if (digest_of_file(to_wide(copy)) == digest) {
                return copy;
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    return std::nullopt;
}

// Gives the file a kept copy's name that is still free and returns that name. An older copy
// under a name is never replaced.
Result<std::string> move_to_copy_name(const std::wstring& file, KeptCopy kind,
                                      const std::optional<std::string>& folder) {
    const std::uint64_t now = precise_system_time();
    for (unsigned attempt = 1; attempt <= MAX_COPY_ATTEMPTS; ++attempt) {
        const std::string copy = beside(folder, kept_copy_name(kind, now, attempt));
        if (MoveFileExW(file.c_str(), to_wide(copy).c_str(), MOVEFILE_WRITE_THROUGH)) {
            return copy;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return Error{io_error_text(error)};
        }
    }
    return Error{io_error_text(ERROR_FILE_EXISTS)};
}

// Writes the bytes to a kept copy beside config.toml and gives its path. They are written under
// the staging name first and take the copy's name only once they are all on disk: a save cut
// short leaves no partial copy that passes for a whole one. On failure nothing is left.
Result<std::string> write_kept_copy(KeptCopy kind, const std::optional<std::string>& folder,
                                    const std::wstring& staging, std::string_view bytes) {
    if (const Result<void> written = write_new_file(staging, bytes); !written) {
        return Error{written.error()};
    }
    Result<std::string> copy = move_to_copy_name(staging, kind, folder);
    if (!copy) {
        remove_name(staging);
    }
    return copy;
}

// Keeps the bytes beside config.toml, once: a copy of the same bytes that is there already
// serves. False when no copy could be made; then config.toml must stay as it is.
bool keep_copy(KeptCopy kind, const std::optional<std::string>& folder, const std::wstring& staging,
               const FileRead& read, const Sha256Digest& digest) {
    if (const auto existing = find_kept_copy(folder, read.bytes, digest)) {
        write_log(log_text::COPY_EXISTS, {*existing});
        return true;
    }
    const Result<std::string> copy = write_kept_copy(kind, folder, staging, read.bytes);
    const bool broken = kind == KeptCopy::Broken;
    if (copy) {
        write_log(broken ? log_text::BROKEN_KEPT : log_text::EXTERNAL_KEPT, {copy.value()});
    } else {
        write_log(broken ? log_text::BROKEN_NOT_KEPT : log_text::EXTERNAL_NOT_KEPT, {copy.error()});
    }
    return copy.ok();
}

// ---- After a save that was cut short ----------------------------------------------------------

// The whole file at the name, or nothing when it cannot be read.
std::optional<std::string> whole_file(const std::wstring& name) {
    FileRead read = read_file_once(name);
    if (read.state != FileState::Bytes) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// A file that a save moved aside stands beside config.toml: it goes when everything it held is
// in config.toml or in a kept copy; otherwise it becomes a kept copy itself. False when it is
// still there (it cannot be read, or no copy's name could be given to it).
bool clear_displaced(const std::wstring& target, const std::wstring& displaced,
                     const std::optional<std::string>& folder) {
    const std::optional<std::string> moved_aside = whole_file(displaced);
    const std::optional<std::string> current = whole_file(target);
    if (!moved_aside || !current) {
        return false;
    }
    if (holds_all_of(*current, *moved_aside) || find_kept_copy(folder, *moved_aside, sha256(*moved_aside))) {
        remove_name(displaced);
        return true;
    }
    // Not what any save of veyra leaves there; what it holds is kept all the same.
    return move_to_copy_name(displaced, loads(*moved_aside) ? KeptCopy::External : KeptCopy::Broken, folder).ok();
}

// Puts right what a save cut short (the process killed, the power gone) left beside the target.
// ReplaceFileW is two steps under Wine and Windows alike: it renames the target to the
// displaced name and only then the new text to the target. Cut short between the two, the
// displaced file is the only copy of config.toml: it is put back. The new text's temporary file
// goes in any case: it holds nothing that is not in config.toml or found again by the next run
// (the detected monitors), and it may be cut short itself.
void settle_cut_short_save(const std::wstring& target, const std::optional<std::string>& folder) {
    const std::wstring displaced = displaced_name(target);
    if (exists(displaced)) {
        // No MOVEFILE_REPLACE_EXISTING: a config.toml that is there holds bytes of its own.
        if (exists(target) || !MoveFileExW(displaced.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            (void)clear_displaced(target, displaced, folder);
        }
    }
    remove_name(temporary_name(target));
}

// ---- Replacing --------------------------------------------------------------------------------

// A crash or power loss during a save leaves the old or the new file, never a torn one: the
// text goes to a new temporary file beside the target, reaches the disk, and then takes the
// target's place. Cut short between the two steps of ReplaceFileW, the old file stands at the
// displaced name, and the next load puts it back. No temporary file is left behind on any path
// that returns.
Result<void> replace_file(const std::wstring& target, bool target_exists, std::string_view text,
                          const std::optional<std::string>& folder) {
    const std::wstring temporary = temporary_name(target);
    const std::wstring displaced = displaced_name(target);
    const auto fail = [&](DWORD error) -> Result<void> {
        remove_name(temporary);
        return Error{io_error_text(error)};
    };

    // Windows refuses to replace a read-only file. Wine run as root does not: it leaves that to
    // the Unix permissions, which root bypasses. The user's protection holds on both.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Error{io_error_text(ERROR_ACCESS_DENIED)};
    }

    if (const Result<void> written = write_new_file(temporary, text); !written) {
        return written;
    }

    if (!target_exists) {
        // No MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile holds bytes nobody kept.
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return fail(GetLastError());
        }
        return {};
    }
    // ReplaceFileW keeps the replaced file's security descriptor and attributes, which a rename
    // would drop (Wine 8's does not carry the attributes over). It is given a name for the
    // displaced file: without one, Wine's ReplaceFileW leaves a file "rfNNNN.tmp" behind for
    // every failed call. It writes over a file at that name, so one there is dealt with first.
    if (exists(displaced) && !clear_displaced(target, displaced, folder)) {
        return fail(ERROR_ALREADY_EXISTS);
    }
    const DWORD error = retry_while_busy([&]() -> DWORD {
        return ReplaceFileW(target.c_str(), temporary.c_str(), displaced.c_str(), 0, nullptr, nullptr)
                   ? ERROR_SUCCESS
                   : GetLastError();
    });
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file was moved aside, the new one could not follow: put the old one back.
        MoveFileExW(displaced.c_str(), target.c_str(), 0);
    }
    if (error != ERROR_SUCCESS) {
        return fail(error);
    }
    remove_name(displaced);
    return {};
}

}  // namespace

Config load_config(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const std::optional<std::string> folder = containing_folder(path);
    // First, so that a config.toml that a save left moved aside is read, not taken as missing.
    settle_cut_short_save(wide, folder);
    // config.toml stays as it is until the copy being written has its name: the copy can go.
    remove_name(copy_staging_name(path));
    const FileRead read = read_file_once(wide);
    if (!read.final_path.empty() && read.final_path != wide) {
        settle_cut_short_save(read.final_path, folder);  // a link's target is replaced beside itself
    }
    remember(path, sight_of(read));

    // Bytes that are not UTF-8 (a file saved as UTF-16, say) count as unreadable.
    if (read.state != FileState::Bytes || !is_valid_utf8(read.bytes)) {
        write_log(log_text::CONFIG_NOT_FOUND, {path});
        return Config{};
    }
    Result<Config> parsed = parse_config(read.bytes);
    if (!parsed) {
        write_log(log_text::CONFIG_NOT_PARSED, {parsed.error()});
        return Config{};
    }
    return std::move(parsed).value();
}

void save_config(const std::string& path, const Config& config) {
    const std::optional<std::string> folder = containing_folder(path);
    if (folder) {
        if (const Result<void> made = create_folder(*folder); !made) {
            write_log(log_text::FOLDER_NOT_CREATED, {*folder, made.error()});
            return;
        }
    }
    const Result<std::string> text = render_config(config);
    if (!text) {
        write_log(log_text::CONFIG_NOT_RENDERED, {text.error()});
        return;
    }

    // The file is read afresh: what stands there now, not what the last load saw, decides.
    const std::wstring wide = to_wide(path);
    const FileRead now = read_file_patiently(wide);
    const FileSight sight = sight_of(now);
    switch (save_step(recall(path), sight, now.state == FileState::Bytes && loads(now.bytes))) {
        case SaveStep::LeaveAlone:
            write_log(log_text::CONFIG_UNREADABLE_LEFT, {io_error_text(now.error)});
            return;
        case SaveStep::KeepAsBroken:
            if (!keep_copy(KeptCopy::Broken, folder, copy_staging_name(path), now, sight.digest)) {
                return;
            }
            break;
        case SaveStep::KeepAsExternal:
            if (!keep_copy(KeptCopy::External, folder, copy_staging_name(path), now, sight.digest)) {
                return;
            }
            break;
        case SaveStep::Write:
            break;
    }

    // A config.toml that is a link keeps being one: the file it points to is replaced.
    const bool exists_now = now.state == FileState::Bytes;
    const std::wstring target = exists_now && !now.final_path.empty() ? now.final_path : wide;
    if (const Result<void> written = replace_file(target, exists_now, text.value(), folder); !written) {
        write_log(log_text::CONFIG_NOT_WRITTEN, {written.error()});
        return;
    }
    remember(path, FileSight{FileState::Bytes, sha256(text.value())});
}

}  // namespace veyra
