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

bool exists(const std::string& path) {
    return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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

// Writes the bytes to a new file beside config.toml and gives its path. An incomplete copy is
// removed again: the original is left in place then.
Result<std::string> write_kept_copy(KeptCopy kind, const std::optional<std::string>& folder, std::string_view bytes) {
    const std::uint64_t now = precise_system_time();
    for (unsigned attempt = 1; attempt <= MAX_COPY_ATTEMPTS; ++attempt) {
        const std::string copy = beside(folder, kept_copy_name(kind, now, attempt));
        const std::wstring wide = to_wide(copy);
        unique_file file(
            CreateFileW(wide.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return Error{io_error_text(error)};
        }
        if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
            const DWORD error = GetLastError();
            file.reset();
            DeleteFileW(wide.c_str());
            return Error{io_error_text(error)};
        }
        if (!CloseHandle(file.release())) {
            const DWORD error = GetLastError();
            DeleteFileW(wide.c_str());
            return Error{io_error_text(error)};
        }
        return copy;
    }
    return Error{io_error_text(ERROR_FILE_EXISTS)};
}

// Keeps the bytes beside config.toml, once: a copy of the same bytes that is there already
// serves. False when no copy could be made; then config.toml must stay as it is.
bool keep_copy(KeptCopy kind, const std::optional<std::string>& folder, const FileRead& read,
               const Sha256Digest& digest) {
    if (const auto existing = find_kept_copy(folder, read.bytes, digest)) {
        write_log("config.toml ist bereits gesichert als " + *existing);
        return true;
    }
    const Result<std::string> copy = write_kept_copy(kind, folder, read.bytes);
    if (kind == KeptCopy::Broken) {
        write_log(copy ? "Fehlerhafte config.toml gesichert als " + copy.value()
                       : "Konnte fehlerhafte config.toml nicht sichern: " + copy.error());
    } else {
        write_log(copy ? "Außerhalb von veyra geänderte config.toml gesichert als " + copy.value()
                       : "Konnte außerhalb von veyra geänderte config.toml nicht sichern: " + copy.error());
    }
    return copy.ok();
}

// ---- Replacing --------------------------------------------------------------------------------

// The names a save uses beside the file it replaces: the new text is written to the first, and
// the replaced file passes through the second on its way out.
std::wstring temporary_name(const std::wstring& target) {
    return target + L".tmp";
}
std::wstring displaced_name(const std::wstring& target) {
    return target + L".old.tmp";
}

// Removes whatever stands at the name. Removing a hard link's name never touches the file it
// shares its bytes with.
void remove_name(const std::wstring& name) {
    DeleteFileW(name.c_str());
}

void remove_leftovers(const std::wstring& target) {
    remove_name(temporary_name(target));
    remove_name(displaced_name(target));
}

// A crash or power loss during a save leaves the old or the new file, never a torn one: the
// text goes to a new temporary file beside the target, reaches the disk, and then takes the
// target's place in one step. No temporary file is left behind on any path.
Result<void> replace_file(const std::wstring& target, bool target_exists, std::string_view text) {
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

    // Opened exclusively, after whatever stood at its name is gone: a file planted there (a hard
    // link to another file, say) would otherwise receive the text.
    remove_name(temporary);
    unique_file file(
        CreateFileW(temporary.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return Error{io_error_text(GetLastError())};  // not ours, so not removed
    }
    if (!write_all(file.get(), text) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        return fail(error);
    }
    if (!CloseHandle(file.release())) {
        return fail(GetLastError());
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
    // every failed call.
    remove_name(displaced);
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
    const FileRead read = read_file_once(wide);
    remember(path, sight_of(read));

    // A save cut short (the process killed, the power gone) leaves its temporary files behind.
    remove_leftovers(wide);
    if (!read.final_path.empty() && read.final_path != wide) {
        remove_leftovers(read.final_path);
    }

    // Bytes that are not UTF-8 (a file saved as UTF-16, say) count as unreadable.
    if (read.state != FileState::Bytes || !is_valid_utf8(read.bytes)) {
        write_log("Keine config.toml gefunden unter " + path + ", erstelle neue Konfiguration");
        return Config{};
    }
    Result<Config> parsed = parse_config(read.bytes);
    if (!parsed) {
        write_log("Fehler beim Parsen von config.toml (" + parsed.error() + "), verwende Standard-Konfiguration");
        return Config{};
    }
    return std::move(parsed).value();
}

void save_config(const std::string& path, const Config& config) {
    const std::optional<std::string> folder = containing_folder(path);
    if (folder) {
        if (const Result<void> made = create_folder(*folder); !made) {
            write_log("Konnte Konfigurationsverzeichnis " + *folder + " nicht anlegen: " + made.error());
            return;
        }
    }
    const Result<std::string> text = render_config(config);
    if (!text) {
        write_log("Konnte Konfiguration nicht serialisieren: " + text.error());
        return;
    }

    // The file is read afresh: what stands there now, not what the last load saw, decides.
    const std::wstring wide = to_wide(path);
    const FileRead now = read_file_patiently(wide);
    const FileSight sight = sight_of(now);
    switch (save_step(recall(path), sight, now.state == FileState::Bytes && loads(now.bytes))) {
        case SaveStep::LeaveAlone:
            write_log("Konnte config.toml nicht lesen und lasse sie unverändert: " + io_error_text(now.error));
            return;
        case SaveStep::KeepAsBroken:
            if (!keep_copy(KeptCopy::Broken, folder, now, sight.digest)) {
                return;
            }
            break;
        case SaveStep::KeepAsExternal:
            if (!keep_copy(KeptCopy::External, folder, now, sight.digest)) {
                return;
            }
            break;
        case SaveStep::Write:
            break;
    }

    // A config.toml that is a link keeps being one: the file it points to is replaced.
    const bool exists_now = now.state == FileState::Bytes;
    const std::wstring target = exists_now && !now.final_path.empty() ? now.final_path : wide;
    if (const Result<void> written = replace_file(target, exists_now, text.value()); !written) {
        write_log("Konnte config.toml nicht schreiben: " + written.error());
        return;
    }
    remember(path, FileSight{FileState::Bytes, sha256(text.value())});
}

}  // namespace veyra
