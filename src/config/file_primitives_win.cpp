#include "config/file_primitives_win.hpp"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "common/clock_win.hpp"
#include "common/error_text_win.hpp"
#include "common/write_all_win.hpp"
#include "common/handles_win.hpp"
#include "common/wide_text_win.hpp"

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

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the file at the name holds exactly these bytes, read piece by piece.
bool holds_exactly(const std::wstring& name, std::string_view bytes) {
    const unique_file file(
        CreateFileW(name.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    std::vector<char> buffer(READ_CHUNK);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return bytes.empty();
        }
        if (got > bytes.size() || bytes.substr(0, got) != std::string_view(buffer.data(), got)) {
            return false;
        }
        bytes.remove_prefix(got);
    }
}

// Reads the opened file from where it stands to its end; the error of the read that failed, or
// ERROR_SUCCESS. On failure `bytes` is empty.
DWORD read_to_end(HANDLE file, std::string& bytes) {
    bytes.clear();
    try {
        std::vector<char> buffer(READ_CHUNK);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                const DWORD error = GetLastError();
                bytes.clear();
                return error;
            }
            if (got == 0) {
                return ERROR_SUCCESS;
            }
            bytes.append(buffer.data(), got);
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return ERROR_NOT_ENOUGH_MEMORY;  // a file larger than the memory cannot be read
    }
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

FileRead read_file_once(const std::wstring& path) {
    FileRead read;
    const unique_file file(
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        read.error = GetLastError();
        read.state = is_missing(read.error) ? FileState::Missing : FileState::Unreadable;
        return read;
    }
    read.state = FileState::Unreadable;
    read.error = read_to_end(file.get(), read.bytes);
    if (read.error != ERROR_SUCCESS) {
        return read;
    }
    try {
        read.final_path = final_path_of(file.get());
    } catch (const std::bad_alloc&) {
        read.error = ERROR_NOT_ENOUGH_MEMORY;
        read.bytes.clear();
        return read;
    }
    read.state = FileState::Bytes;
    return read;
}

FileRead read_file_patiently(const std::wstring& path) {
    FileRead read;
    (void)retry_while_busy([&] {
        read = read_file_once(path);
        return read.error;
    });
    return read;
}

QuietFile open_quiet(const std::wstring& name) {
    QuietFile quiet;
    quiet.error = retry_while_busy([&]() -> DWORD {
        quiet.file.reset(CreateFileW(name.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        return quiet.file ? ERROR_SUCCESS : GetLastError();
    });
    if (quiet.error == ERROR_SUCCESS) {
        quiet.error = read_to_end(quiet.file.get(), quiet.bytes);
    }
    if (quiet.error != ERROR_SUCCESS) {
        quiet.file.reset();
    }
    return quiet;
}

bool remove_quiet(QuietFile& quiet) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool marked = quiet.file && SetFileInformationByHandle(quiet.file.get(), FileDispositionInfo, &disposition,
                                                                 sizeof disposition);
    quiet.file.reset();  // the file goes with its last handle, which is this one
    return marked;
}

std::optional<std::string> whole_file(const std::wstring& name) {
    FileRead read = read_file_once(name);
    if (read.state != FileState::Bytes) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

FileSight sight_of(const FileRead& read) {
    return read.state == FileState::Bytes ? FileSight{FileState::Bytes, read.bytes} : FileSight{read.state, {}};
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::wstring> folder_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return std::nullopt;
    }
    std::wstring folder = path.substr(0, separator);
    if (folder.empty() || folder.back() == L':') {
        folder += path[separator];  // "\" or "C:\": the root itself
    }
    if (folder.size() >= path.size()) {
        return std::nullopt;
    }
    return folder;
}

std::wstring beside(const std::optional<std::wstring>& folder, std::wstring_view name) {
    std::wstring joined = folder.value_or(L"");
    if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/') {
        joined += L'\\';
    }
    joined += name;
    return joined;
}

Result<void> create_folder(const std::wstring& folder) {
    if (is_directory(folder)) {
        return {};
    }
    std::vector<std::wstring> to_create{folder};  // deepest first
    for (auto parent = folder_of(folder); parent && !exists(*parent); parent = folder_of(*parent)) {
        to_create.push_back(*parent);
    }
    for (auto it = to_create.rbegin(); it != to_create.rend(); ++it) {
        if (!CreateDirectoryW(it->c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (!is_directory(*it)) {
                return Error{io_error_text(error)};
            }
        }
    }
    return {};
}

void remove_name(const std::wstring& name) {
    DeleteFileW(name.c_str());
}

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

std::optional<std::wstring> link_target(const std::wstring& path, const FileRead& read) {
    if (read.final_path.empty()) {
        return std::nullopt;
    }
    const std::optional<std::wstring> folder = folder_of(path);
    const unique_file opened(CreateFileW(folder ? folder->c_str() : L".", FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened) {
        return std::nullopt;
    }
    const std::wstring final_folder = final_path_of(opened.get());
    if (final_folder.empty()) {
        return std::nullopt;
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::wstring own = beside(final_folder, separator == std::wstring::npos ? path : path.substr(separator + 1));
    const bool same = CompareStringOrdinal(own.c_str(), static_cast<int>(own.size()), read.final_path.c_str(),
                                           static_cast<int>(read.final_path.size()), TRUE) == CSTR_EQUAL;
    return same ? std::nullopt : std::optional<std::wstring>(read.final_path);
}

ReplaceNames replace_names(const std::wstring& target, TargetKind kind) {
    if (kind == TargetKind::LinkTarget) {
        return {target + L".veyra.tmp", target + L".veyra-old.tmp"};
    }
    return {target + L".tmp", target + L".old.tmp"};
}

Result<void> replace_file(const std::wstring& target, const ReplaceNames& names, bool target_exists,
                          std::string_view text) {
    const auto fail = [&](DWORD error) -> Result<void> {
        remove_name(names.temporary);
        return Error{io_error_text(error)};
    };

    // Windows refuses to replace a read-only file. Wine run as root does not: it leaves that to
    // the Unix permissions, which root bypasses. The user's protection holds on both.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Error{io_error_text(ERROR_ACCESS_DENIED)};
    }

    if (const Result<void> written = write_new_file(names.temporary, text); !written) {
        return written;
    }
    before_replace();

    if (!target_exists) {
        // No MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile holds bytes nobody kept.
        if (!MoveFileExW(names.temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return fail(GetLastError());
        }
        return {};
    }
    // ReplaceFileW keeps the replaced file's security descriptor and attributes, which a rename
    // would drop (Wine 8's does not carry the attributes over). It is given a name for the
    // displaced file: without one, Wine's ReplaceFileW leaves a file "rfNNNN.tmp" behind for
    // every failed call.
    const DWORD error = retry_while_busy([&]() -> DWORD {
        return ReplaceFileW(target.c_str(), names.temporary.c_str(), names.displaced.c_str(), 0, nullptr, nullptr)
                   ? ERROR_SUCCESS
                   : GetLastError();
    });
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file was moved aside, the new one could not follow: put the old one back.
        MoveFileExW(names.displaced.c_str(), target.c_str(), 0);
    }
    if (error != ERROR_SUCCESS) {
        return fail(error);
    }
    return {};
}

std::optional<std::wstring> find_kept_copy(const std::optional<std::wstring>& folder, std::string_view bytes) {
    for (const KeptCopy kind : {KeptCopy::Broken, KeptCopy::External, KeptCopy::Previous}) {
        WIN32_FIND_DATAW entry{};
        const unique_find search(FindFirstFileW(beside(folder, to_wide(kept_copy_pattern(kind))).c_str(), &entry));
        if (!search) {
            continue;
        }
        do {
            const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || size != bytes.size()) {
                continue;
            }
            std::wstring copy = beside(folder, entry.cFileName);
            if (holds_exactly(copy, bytes)) {
                return copy;
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    return std::nullopt;
}

namespace {

// Renames the file to the first free kept copy's name, which it gives; the error code otherwise.
DWORD rename_to_copy_name(const std::wstring& file, KeptCopy kind, const std::optional<std::wstring>& folder,
                          std::wstring& copy) {
    const std::uint64_t now = precise_system_time();
    for (unsigned attempt = 1; attempt <= MAX_COPY_ATTEMPTS; ++attempt) {
        copy = beside(folder, to_wide(kept_copy_name(kind, now, attempt)));
        if (MoveFileExW(file.c_str(), copy.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return error;
        }
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace

Result<std::wstring> move_to_copy_name(const std::wstring& file, KeptCopy kind,
                                       const std::optional<std::wstring>& folder) {
    std::wstring copy;
    const DWORD error = rename_to_copy_name(file, kind, folder, copy);
    if (error != ERROR_SUCCESS) {
        return Error{io_error_text(error)};
    }
    return copy;
}

Result<std::wstring> keep_as_copy(const std::wstring& file, KeptCopy kind, const std::optional<std::wstring>& folder,
                                  const std::wstring& staging) {
    std::wstring moved;
    const DWORD error = rename_to_copy_name(file, kind, folder, moved);
    if (error == ERROR_SUCCESS) {
        return moved;
    }
    if (error != ERROR_NOT_SAME_DEVICE) {
        return Error{io_error_text(error)};
    }
    // On another drive: the copy is written whole from bytes that no other program can change
    // meanwhile, and the file goes only once the copy has its name.
    QuietFile quiet = open_quiet(file);
    if (quiet.error != ERROR_SUCCESS) {
        return Error{io_error_text(quiet.error)};
    }
    Result<std::wstring> copy = write_kept_copy(kind, folder, staging, quiet.bytes);
    if (copy) {
        // Should it stay after all, the copy holds its bytes, and the next look lets it go.
        (void)remove_quiet(quiet);
    }
    return copy;
}

Result<std::wstring> write_kept_copy(KeptCopy kind, const std::optional<std::wstring>& folder,
                                     const std::wstring& staging, std::string_view bytes) {
    if (const Result<void> written = write_new_file(staging, bytes); !written) {
        return Error{written.error()};
    }
    Result<std::wstring> copy = move_to_copy_name(staging, kind, folder);
    if (!copy) {
        remove_name(staging);
    }
    return copy;
}

}  // namespace veyra
