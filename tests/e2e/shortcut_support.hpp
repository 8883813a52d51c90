#pragma once

// Shortcut files as the shell writes and reads them, for the tests of veyra's autostart.
#include <filesystem>
#include <optional>
#include <string>

namespace veyra::tests {

// veyra.lnk in the user's Startup folder (the folder is made when it is missing).
std::filesystem::path startup_shortcut();

struct Shortcut {
    std::wstring target;
    std::wstring working_directory;
    std::wstring arguments;
};

// What the shortcut file holds, read through IShellLinkW; nothing when it cannot be loaded.
std::optional<Shortcut> read_shortcut(const std::filesystem::path& file);

// Writes a shortcut to the target, as a user or another program would (throws on failure).
void write_shortcut(const std::filesystem::path& file, const std::wstring& target);

}  // namespace veyra::tests
