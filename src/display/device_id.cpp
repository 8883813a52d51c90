#include "display/device_id.hpp"

#include <vector>

#include "display/unicode_upper.hpp"

namespace veyra {

std::string device_id_from_path(std::string_view monitor_device_path) {
    constexpr std::string_view PREFIX = "\\\\?\\";
    std::string_view rest = monitor_device_path;
    if (rest.starts_with(PREFIX)) {
        rest.remove_prefix(PREFIX.size());
    }

    // Every '#' splits, so empty pieces (leading, trailing, between two '#') stay.
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto hash = rest.find('#');
        pieces.push_back(rest.substr(0, hash));
        if (hash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(hash + 1);
    }
    // The interface class GUID; only the last piece is ever taken for one.
    if (pieces.back().starts_with('{')) {
        pieces.pop_back();
    }

    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) {
            joined.push_back('\\');
        }
        joined.append(pieces[i]);
    }
    return to_upper_full(joined);
}

}  // namespace veyra
