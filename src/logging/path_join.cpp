/*
 * Joins paths as text without touching the disk: "C:\a" and "veyra" give "C:\a\veyra", and an
 * empty base gives the bare name.
 */
#include "logging/path_join.hpp"

namespace veyra {

std::string join_path(std::string_view base, std::string_view name) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::string data_folder_for(const std::optional<std::string>& appdata) {
    return join_path(appdata ? std::string_view(*appdata) : std::string_view("."), "veyra");
}

}  // namespace veyra
