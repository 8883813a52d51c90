#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace veyra {

// UTF-8 text to UTF-16 units with exactly one terminating 0 unit, ready for a wide Windows call.
// Invalid UTF-8 sequences (which the program never produces) become U+FFFD.
std::vector<char16_t> text_to_wide(std::string_view text);

// The units of a fixed-size UTF-16 array before its first 0 unit (all of them when there is
// none) as UTF-8. Each unpaired surrogate becomes U+FFFD; never fails.
std::string wide_to_text(const char16_t* units, std::size_t capacity);

// UTF-16 to UTF-8 that refuses unpaired surrogates instead of replacing them.
std::optional<std::string> wide_to_text_strict(std::u16string_view units);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of one scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Decodes UTF-8 into scalar values; invalid sequences become U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);

// A character that a written value shows as an escape: its code point and the number of its
// UTF-8 bytes.
struct EscapedCharacter {
    char32_t code_point;
    std::size_t length;
};

// The character at the start of the text when a written value shows it as an escape, since some
// reader would take it for a line end or act on it: a C0 control character (U+0000 to U+001F),
// DEL (U+007F), a C1 control (U+0080 to U+009F), U+2028 or U+2029. Nothing for anything else.
std::optional<EscapedCharacter> escaped_character_at(std::string_view text);

// Whether any character of the text is one that escaped_character_at finds.
bool holds_escaped_character(std::string_view text);

// Appends the escape of a character of the Basic Multilingual Plane: \u and four upper-case hex
// digits.
void append_unicode_escape(std::string& out, char32_t code_point);

// Appends the value's decimal digits, led by zeros to at least `width` of them (printf's "%0*llu").
void append_decimal(std::string& out, std::uint64_t value, std::size_t width);

// The value's decimal digits, after a minus sign when it is negative: std::to_string's text, from
// one writer for every integer type (std::to_string compiles one per type, each with a table).
std::string decimal_text(std::uint64_t magnitude, bool negative);
template <std::integral Integer>
std::string decimal_text(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
        if (value < 0) {
            return decimal_text(0 - static_cast<std::uint64_t>(value), true);
        }
    }
    return decimal_text(static_cast<std::uint64_t>(value), false);
}

// Appends the value's lowest `digits` (at most 16) hexadecimal digits in upper case, led by
// zeros (printf's "%0*llX" for a value that fits).
void append_hex(std::string& out, std::uint64_t value, std::size_t digits);

}  // namespace veyra
