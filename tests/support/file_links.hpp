#pragma once

#include <filesystem>
#include <string>

namespace veyra::tests {

// Makes `link` a symbolic link to the file `target`; false with a reason when neither the
// system's own kind of link nor, under Wine, a Unix one could be made.
bool make_symbolic_link(const std::filesystem::path& link, const std::filesystem::path& target, std::string& why);

// Removes the symbolic link itself, never what it points to; false when it could not.
bool remove_symbolic_link(const std::filesystem::path& link);

// Removes every symbolic link directly in the folder, also those that Wine does not even list
// (one that points nowhere); does nothing outside Wine.
void remove_links_in(const std::filesystem::path& folder);

// True when the name itself is a symbolic link, whatever it points to.
bool is_symbolic_link(const std::filesystem::path& path);

// Gives the file a second name (a hard link); false when the system cannot.
bool make_hard_link(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace veyra::tests
