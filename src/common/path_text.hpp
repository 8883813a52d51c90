#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyra {

// Joins with a backslash unless base is empty or already ends in '\' or '/'.
std::string join_path(std::string_view base, std::string_view name);

// The folder part of a Windows path: everything before its last '\' or '/', keeping the
// separator where it makes a root ("C:\config.toml" gives "C:\"). Nothing for a bare name or a
// root itself; otherwise always shorter than the path.
std::optional<std::string> containing_folder(std::string_view path);

}  // namespace veyra
