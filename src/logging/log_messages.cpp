#include "logging/log_messages.hpp"

#include <algorithm>
#include <vector>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "XX" of an escape "\u00XX": 00 to 1F, or 7F.
bool is_control_code(std::string_view hex) {
    return hex == "7F" || (hex.size() == 2 && (hex[0] == '0' || hex[0] == '1') && is_upper_hex(hex[1]));
}

// True when a backslash before this text would read as the start of an escape: the text begins
// with a backslash, n, r, t, u00XX with XX a control code, or a control character (which becomes
// an escape itself).
bool reads_as_escape(std::string_view rest) {
    if (rest.empty()) {
        return false;
    }
    const char next = rest.front();
    if (next == '\\' || next == 'n' || next == 'r' || next == 't' || is_control_character(next)) {
        return true;
    }
    return next == 'u' && rest.size() >= 5 && rest.substr(1, 2) == "00" && is_control_code(rest.substr(3, 2));
}

std::string escaped(std::string_view value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() + 8);
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += reads_as_escape(value.substr(at + 1)) ? "\\\\" : "\\";
                break;
            default:
                if (is_control_character(c)) {
                    out += "\\u00";
                    out += HEX[static_cast<unsigned char>(c) >> 4];
                    out += HEX[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string fill_values(std::string_view pattern, const std::string_view* value, const std::string_view* end) {
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        if (value != end && pattern.compare(at, 2, "{}") == 0) {
            text += *value++;
            at += 2;
        } else {
            text += pattern[at++];
        }
    }
    return text;
}

}  // namespace

std::string fill_pattern(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return fill_values(pattern, values.begin(), values.end());
}

std::string log_value(std::string_view value) {
    if (std::none_of(value.begin(), value.end(), is_control_character)) {
        return std::string(value);
    }
    return escaped(value);
}

std::string log_message(const LineText& text, std::initializer_list<std::string_view> values) {
    std::vector<std::string> shown;
    shown.reserve(values.size());
    for (const std::string_view value : values) {
        shown.push_back(log_value(value));
    }
    const std::vector<std::string_view> views(shown.begin(), shown.end());
    return fill_values(text.pattern, views.data(), views.data() + views.size());
}

}  // namespace veyra
