/*
 * Hands the tests a small drive that they can fill up. open reads from a status file whether the
 * drive exists and empties its folder, and fill then writes until the disk refuses, leaving the
 * filler file in place so that the disk stays full until the next open.
 */
#include "full_disk.hpp"

#include <windows.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "common/handles_win.hpp"
#include "test_files.hpp"

namespace veyra::tests {

std::optional<FullDisk> FullDisk::open(std::string& why_not) {
    // full_disk.sh leaves its word beside the test programs: "ready V:\matrix" or why there is
    // no drive.
    std::ifstream status(program_folder() / "full-disk.status");
    std::string word;
    std::string folder;
    if (!(status >> word)) {
        why_not = "no full-disk drive: this run did not set one up (run the matrix through ctest)";
        return std::nullopt;
    }
    // Any other first word begins the reason, so it is joined again with the rest of its line.
    if (word != "ready" || !(status >> folder)) {
        std::getline(status, why_not);
        why_not = "no full-disk drive: " + word + why_not;
        return std::nullopt;
    }
    const std::filesystem::path root = folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        // A read-only entry could resist deletion, so it is made writable first. Errors here are
        // passed over because the check for emptiness below decides.
        std::error_code ignored;
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(entry.path(), ignored);
    }
    if (error || !std::filesystem::is_empty(root, error)) {
        why_not = "the full-disk folder " + folder + " cannot be emptied: " + error.message();
        return std::nullopt;
    }
    return FullDisk(root);
}

bool FullDisk::fill() const {
    const unique_file file(
        CreateFileW((root_ / "filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) {
        return false;
    }
    static const std::vector<char> block(4096, 'x');
    bool refused = false;
    // At most 1048576 blocks of 4096 bytes, 4 GiB, so a larger disk ends the loop with false. Only
    // ERROR_DISK_FULL counts as refusal.
    for (int i = 0; i < 1 << 20 && !refused; ++i) {
        DWORD written = 0;
        refused = !WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
                  GetLastError() == ERROR_DISK_FULL;
    }
    return refused;
}

}  // namespace veyra::tests
