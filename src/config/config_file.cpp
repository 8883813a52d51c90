#include "config/config_file.hpp"

#include <windows.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/path_text.hpp"
#include "common/result.hpp"
#include "common/text_convert.hpp"
#include "common/win_clock.hpp"
#include "common/win_error.hpp"
#include "common/win_file.hpp"
#include "common/win_handles.hpp"
#include "common/win_text.hpp"
#include "config/config_format.hpp"
#include "config/config_paths.hpp"
#include "logging/log_file.hpp"

namespace veyra {
namespace {

// Another program (the user's editor) may hold the file open in any way at the same time.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Enough for any clock: names of one second that already exist are skipped.
constexpr unsigned MAX_COPY_ATTEMPTS = 1000;

// The whole content of an existing file; nothing, with the failing call's error code, when it
// cannot be opened or read.
std::optional<std::string> read_whole_file(const std::wstring& path, DWORD& error) {
    const unique_file file(
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return std::nullopt;
    }
    try {
        std::string bytes;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                error = GetLastError();
                return std::nullopt;
            }
            if (got == 0) {
                return bytes;
            }
            bytes.append(buffer.data(), got);
        }
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;  // a file larger than the memory cannot be read
        return std::nullopt;
    }
}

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

// Writes the bytes to a new file beside config.toml and gives its path. An incomplete copy is
// removed again: the original is left in place then.
Result<std::string> write_broken_copy(const std::optional<std::string>& folder, std::string_view bytes) {
    const std::uint64_t now = precise_system_time();
    for (unsigned attempt = 1; attempt <= MAX_COPY_ATTEMPTS; ++attempt) {
        const std::string name = broken_copy_name(now, attempt);
        const std::string copy = folder ? join_path(*folder, name) : name;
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

// A config.toml that does not load (unreadable, not UTF-8, or not parsing) holds what the user
// wrote, typo included: its bytes are kept beside it before the save replaces it. The file is
// read afresh here, so an edit made after the last load is covered too. False when the copy
// could not be made; then config.toml must stay as it is.
bool keep_broken_file(const std::string& path, const std::optional<std::string>& folder) {
    DWORD error = 0;
    const std::optional<std::string> bytes = read_whole_file(to_wide(path), error);
    if (!bytes) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;  // nothing there to lose
        }
        write_log("Konnte fehlerhafte config.toml nicht sichern: " + io_error_text(error));
        return false;
    }
    if (is_valid_utf8(*bytes) && parse_config(*bytes)) {
        return true;
    }
    const Result<std::string> copy = write_broken_copy(folder, *bytes);
    if (!copy) {
        write_log("Konnte fehlerhafte config.toml nicht sichern: " + copy.error());
        return false;
    }
    write_log("Fehlerhafte config.toml gesichert als " + copy.value());
    return true;
}

// A crash or power loss during a save leaves the old or the new file, never a torn one: the
// text goes to config.toml.tmp beside it, reaches the disk, and then takes config.toml's place
// in one step. No temporary file is left behind on any path.
Result<void> replace_file(const std::string& path, std::string_view text) {
    const std::wstring target = to_wide(path);
    const std::wstring temporary = to_wide(path + ".tmp");
    const auto fail = [&](DWORD error) -> Result<void> {
        DeleteFileW(temporary.c_str());
        return Error{io_error_text(error)};
    };

    // Windows refuses to replace a read-only file. Wine run as root does not: it leaves that to
    // the Unix permissions, which root bypasses. The user's protection holds on both.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(ERROR_ACCESS_DENIED);
    }

    unique_file file(CreateFileW(temporary.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return fail(GetLastError());
    }
    if (!write_all(file.get(), text) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        return fail(error);
    }
    if (!CloseHandle(file.release())) {
        return fail(GetLastError());
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(GetLastError());
    }
    return {};
}

}  // namespace

Config load_config(const std::string& path) {
    DWORD error = 0;
    const std::optional<std::string> bytes = read_whole_file(to_wide(path), error);
    // Bytes that are not UTF-8 (a file saved as UTF-16, say) count as unreadable.
    if (!bytes || !is_valid_utf8(*bytes)) {
        write_log("Keine config.toml gefunden unter " + path + ", erstelle neue Konfiguration");
        return Config{};
    }
    Result<Config> parsed = parse_config(*bytes);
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
    if (!keep_broken_file(path, folder)) {
        return;
    }
    if (const Result<void> written = replace_file(path, text.value()); !written) {
        write_log("Konnte config.toml nicht schreiben: " + written.error());
    }
}

}  // namespace veyra
