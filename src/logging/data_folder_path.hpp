#pragma once

#include <optional>
#include <string>

namespace veyra {

// The data folder for a given APPDATA value: "veyra" below it, or below "." when APPDATA is
// unset or not valid Unicode (both given as nothing).
std::string data_folder_for(const std::optional<std::string>& appdata);

}  // namespace veyra
