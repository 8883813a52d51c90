/*
 * Puts values into the "{}" places of the log's patterns and rewrites values that could break a
 * line apart. log_message copies the values straight in when holds_escaped_character finds nothing
 * in them; otherwise each goes through log_value first. fill_pattern inserts its values raw, so a
 * text built with it is escaped only once it is itself passed to log_message as a value.
 */
#include "logging/log_messages.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "XXXX" of an escape "\uXXXX": 0000 to 001F, 007F to 009F, 2028 or 2029.
bool is_escape_code(std::string_view hex) {
    if (hex == "2028" || hex == "2029") {
        return true;
    }
    // The length is tested first, which keeps hex[2] and hex[3] in range.
    if (hex.size() != 4 || hex.substr(0, 2) != "00" || !is_upper_hex(hex[3])) {
        return false;
    }
    // Of the codes 0070 to 007F only 007F counts, the others being printable: "0085" is accepted,
    // "0041" is not.
    return hex[2] == '0' || hex[2] == '1' || hex[2] == '8' || hex[2] == '9' || hex.substr(2) == "7F";
}

// True when a backslash before this text would read as the start of an escape: the text begins
// with a backslash, n, r, t, uXXXX with XXXX an escape code, or a character that becomes an
// escape itself.
bool reads_as_escape(std::string_view rest) {
    if (rest.empty()) {
        return false;
    }
    const char next = rest.front();
    if (next == '\\' || next == 'n' || next == 'r' || next == 't' || escaped_character_at(rest)) {
        return true;
    }
    return next == 'u' && rest.size() >= 5 && is_escape_code(rest.substr(1, 4));
}

std::string escaped(std::string_view value) {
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
                // Before "name" a backslash is doubled, since it would read as a newline escape;
                // before "data", or at the end of the value, it stays single.
                out += reads_as_escape(value.substr(at + 1)) ? "\\\\" : "\\";
                break;
            default:
                if (const std::optional<EscapedCharacter> escape = escaped_character_at(value.substr(at))) {
                    append_unicode_escape(out, escape->code_point);
                    // The loop header adds the last step: a two-byte character such as U+0085
                    // moves the index by 1 here and by 1 there.
                    at += escape->length - 1;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string fill_values(std::string_view pattern, const std::string_view* value, const std::string_view* end) {
    std::string text;
    std::size_t size = pattern.size();
    for (const std::string_view* each = value; each != end; ++each) {
        size += each->size();
    }
    text.reserve(size);
    for (std::size_t at = 0; at < pattern.size();) {
        // Only the pattern is scanned, so a "{}" inside an inserted value is not filled in turn.
        // Once the values run out, a further "{}" is copied like other text.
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
    if (!holds_escaped_character(value)) {
        return std::string(value);
    }
    return escaped(value);
}

std::string log_message(const LineText& text, std::initializer_list<std::string_view> values) {
    if (std::none_of(values.begin(), values.end(), holds_escaped_character)) {
        return fill_values(text.pattern, values.begin(), values.end());  // each value as it is
    }
    std::vector<std::string> shown;
    shown.reserve(values.size());
    for (const std::string_view value : values) {
        shown.push_back(log_value(value));
    }
    // These views point into the strings of shown, so they are taken after the last push_back, and
    // shown must outlive the fill_values call.
    const std::vector<std::string_view> views(shown.begin(), shown.end());
    return fill_values(text.pattern, views.data(), views.data() + views.size());
}

}  // namespace veyra
