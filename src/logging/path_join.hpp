#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyra {

// Joins with a backslash unless base is empty or already ends in '\' or '/'.
std::string join_path(std::string_view base, std::string_view name);

// The data folder for a given APPDATA value: "veyra" below it, or below "." when APPDATA is
// unset or not valid Unicode (both given as nothing).
std::string data_folder_for(const std::optional<std::string>& appdata);

}  // namespace veyra
