#include "logging/log_messages.hpp"

namespace veyra {

std::string fill_pattern(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    const std::string_view* value = values.begin();
    for (std::size_t at = 0; at < pattern.size();) {
        if (value != values.end() && pattern.compare(at, 2, "{}") == 0) {
            text += *value++;
            at += 2;
        } else {
            text += pattern[at++];
        }
    }
    return text;
}

}  // namespace veyra
