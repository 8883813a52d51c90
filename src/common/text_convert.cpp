/*
 * Converts text between UTF-8 and UTF-16 and writes numbers and escapes as text. The UTF-8 readers
 * loop over decode_utf8, which moves their position forward, and each decides whether a bad
 * sequence becomes U+FFFD or a refusal. In the other direction decode_utf16 takes that choice as a
 * flag and writes through append_utf8. The number writers append to the caller's string, so a
 * longer text can be built in place.
 */
#include "common/text_convert.hpp"

#include <charconv>
#include <iterator>

namespace veyra {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes one UTF-8 sequence at text[pos]; returns the scalar value or nothing for an
// invalid sequence, and advances pos past what was consumed (at least one byte).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    // Needs pos below text.size(); the callers' loop conditions see to that.
    const auto lead = static_cast<unsigned char>(text[pos]);
    ++pos;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 80 to BF are continuation bytes, and C0 and C1 could start only overlong forms, so none of
    // them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (pos >= text.size()) {
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(text[pos]);
        if ((next & 0xC0u) != 0x80u) {
            return std::nullopt;  // the byte starts something new and is read again
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
        ++pos;
    }
    // The lead ranges still let through longer overlong forms, surrogates and values past the last
    // code point. E0 80 80, for example, gives 0, below its minimum of 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return value;
}

void append_utf16(std::vector<char16_t>& out, char32_t code_point) {
    if (code_point >= 0x10000) {
        // The offset fits in 20 bits, ten for each unit: U+1F600 gives 0xF600, which becomes D83D
        // and DE00.
        const char32_t offset = code_point - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code_point));
    }
}

// Decodes UTF-16; an unpaired surrogate is replaced, or ends the conversion when strict.
std::optional<std::string> decode_utf16(std::u16string_view units, bool strict) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            const char32_t low = units[i + 1];
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // The low half is used up as well; without this step it would be met again as an
            // unpaired surrogate.
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (strict) {
                return std::nullopt;
            }
            append_utf8(out, REPLACEMENT);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace

// The caller must pass a scalar value, since nothing is checked here: a surrogate would come out
// as three bytes that decode_utf8 refuses.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::u32string utf8_to_code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A bad sequence still moves pos by at least one byte, so the loop ends, and one broken
        // stretch can give several replacement characters.
        out.push_back(decode_utf8(text, pos).value_or(REPLACEMENT));
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!decode_utf8(bytes, pos)) {
            return false;
        }
    }
    return true;
}

std::optional<EscapedCharacter> escaped_character_at(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    if (byte(0) < 0x20 || byte(0) == 0x7F) {
        return EscapedCharacter{byte(0), 1};
    }
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        // After the lead C2 the second byte equals the code point: C2 85 is U+0085.
        return EscapedCharacter{byte(1), 2};
    }
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        // A8 gives 0x2000 + 0xA8 - 0x80 = 0x2028, and A9 gives 0x2029.
        return EscapedCharacter{char32_t{0x2000} + byte(2) - 0x80, 3};
    }
    return std::nullopt;
}

bool holds_escaped_character(std::string_view text) {
    // Going byte by byte finds no false match inside a character of well-formed text, because no
    // first byte tested for can be a continuation byte.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (escaped_character_at(text.substr(at))) {
            return true;
        }
    }
    return false;
}

void append_unicode_escape(std::string& out, char32_t code_point) {
    out += "\\u";
    append_hex(out, code_point, 4);
}

void append_decimal(std::string& out, std::uint64_t value, std::size_t width) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars cannot run out of
    // room.
    char digits[20];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(std::begin(digits), std::end(digits), value).ptr - std::begin(digits));
    if (length < width) {
        out.append(width - length, '0');
    }
    out.append(digits, length);
}

std::string decimal_text(std::uint64_t magnitude, bool negative) {
    std::string text(negative ? "-" : "");
    append_decimal(text, magnitude, 1);
    return text;
}

void append_hex(std::string& out, std::uint64_t value, std::size_t digits) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Starts at the highest digit asked for, and digits above it are dropped: 0x1234 with three
    // digits gives 234. More than 16 digits would shift by 64 or more, which is undefined.
    for (std::size_t shift = digits * 4; shift > 0;) {
        shift -= 4;
        out += HEX[(value >> shift) & 0xF];
    }
}

std::vector<char16_t> text_to_wide(std::string_view text) {
    std::vector<char16_t> out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this holds the whole result and its
    // terminating 0.
    out.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        append_utf16(out, decode_utf8(text, pos).value_or(REPLACEMENT));
    }
    out.push_back(0);
    return out;
}

std::string wide_to_text(const char16_t* units, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && units[length] != 0) {
        ++length;
    }
    // Without strict, decode_utf16 replaces instead of refusing, so there is a value to
    // dereference.
    return *decode_utf16(std::u16string_view(units, length), false);
}

std::optional<std::string> wide_to_text_strict(std::u16string_view units) {
    return decode_utf16(units, true);
}

}  // namespace veyra
