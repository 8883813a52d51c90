/*
 * Joins and splits Windows paths as plain text, without asking the file system.
 */
#include "common/path_text.hpp"

namespace veyra {

std::string join_path(std::string_view base, std::string_view name) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::optional<std::string> containing_folder(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    std::string folder(path.substr(0, separator));
    if (folder.empty() || folder.back() == ':') {
        folder += path[separator];  // "\" or "C:\": the root itself
    }
    // With its separator put back, the folder of "C:\" is as long as the path itself. Giving
    // nothing here ends a loop that climbs from parent to parent.
    if (folder.size() >= path.size()) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace veyra
