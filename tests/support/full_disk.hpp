#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace veyra::tests {

// The small drive that the test run mounts for the fault matrix (see tests/fault/full_disk.sh),
// another volume than the profile's: empty at first, and filled to the last byte on request.
class FullDisk {
public:
    // The drive, emptied; nothing, with the reason, when this run has none.
    static std::optional<FullDisk> open(std::string& why_not);

    const std::filesystem::path& root() const { return root_; }
    // Writes a filler file until the disk refuses more; true when it did.
    bool fill() const;

private:
    explicit FullDisk(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

}  // namespace veyra::tests
