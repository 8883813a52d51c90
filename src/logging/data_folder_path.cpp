/*
 * Joins the folder name to the APPDATA value handed in, reading no environment itself.
 */
#include "logging/data_folder_path.hpp"

#include <string_view>

#include "common/path_text.hpp"

namespace veyra {

std::string data_folder_for(const std::optional<std::string>& appdata) {
    // An APPDATA that is set but empty is passed on as empty, not replaced by ".".
    return join_path(appdata ? std::string_view(*appdata) : std::string_view("."), "veyra");
}

}  // namespace veyra
