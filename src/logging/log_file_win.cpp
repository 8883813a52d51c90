#include "logging/log_file.hpp"

#include <windows.h>

#include <optional>

#include "common/path_text.hpp"
#include "common/clock_win.hpp"
#include "common/write_all_win.hpp"
#include "common/handles_win.hpp"
#include "common/wide_text_win.hpp"
#include "logging/log_line.hpp"

namespace veyra {
namespace {

struct LogPathSlot {
    SRWLOCK lock = SRWLOCK_INIT;  // a Windows lock: std::mutex would bring its error classes along
    std::optional<std::wstring> path;
    std::optional<std::wstring> folder;  // the data folder, which a first start has not made yet
};

LogPathSlot& log_path_slot() {
    static LogPathSlot slot;
    return slot;
}

// Holds the slot's lock for its scope.
class SlotHold {
public:
    explicit SlotHold(LogPathSlot& slot) : lock_(slot.lock) { AcquireSRWLockExclusive(&lock_); }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
    ~SlotHold() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

// Opened per line with full sharing, so another instance can append and the user can rename or
// delete the log while the program runs.
unique_file open_for_append(const std::wstring& path) {
    return unique_file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

void set_log_path(std::string path) {
    LogPathSlot& slot = log_path_slot();
    const SlotHold hold(slot);
    slot.path = to_wide(path);
    const std::optional<std::string> folder = containing_folder(path);
    slot.folder = folder ? std::optional(to_wide(*folder)) : std::nullopt;
}

std::string log_path() {
    LogPathSlot& slot = log_path_slot();
    const SlotHold hold(slot);
    return slot.path ? from_wide(*slot.path) : std::string();
}

void write_log_text(std::string_view message) {
    LogPathSlot& slot = log_path_slot();
    const SlotHold hold(slot);
    if (!slot.path) {
        return;
    }
    unique_file file = open_for_append(*slot.path);
    if (!file && GetLastError() == ERROR_PATH_NOT_FOUND && slot.folder) {
        // Until the first save has made the data folder, the log makes it: one try per line, and
        // a folder that cannot be made shows as the open that follows failing.
        (void)CreateDirectoryW(slot.folder->c_str(), nullptr);
        file = open_for_append(*slot.path);
    }
    if (!file) {
        return;
    }
    (void)write_all(file.get(), format_log_line(precise_system_time(), message));
}

void write_log(const LineText& text, std::initializer_list<std::string_view> values) {
    write_log_text(log_message(text, values));
}

}  // namespace veyra
