#include "logging/log_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

TEST(LogMessages, FillPutsTheValuesIntoThePatternInOrder) {
    struct Case {
        std::string_view pattern;
        std::initializer_list<std::string_view> values;
        std::string filled;
    };
    const Case cases[] = {
        {"Neuer Monitor erkannt: {} ({}x{}) - füge",
         {"DISPLAY\\A", "1920", "1080"},
         "Neuer Monitor erkannt: DISPLAY\\A (1920x1080) - füge"},
        {"veyra beendet", {}, "veyra beendet"},
        {"{}{}", {"a", "b"}, "ab"},
        // A value is taken as it is, braces included; it is never filled itself.
        {"Topologie '{}' erfolgreich gesetzt", {"{}"}, "Topologie '{}' erfolgreich gesetzt"},
        {"{ {} }", {"x"}, "{ x }"},
        {"a {} b {}", {"1"}, "a 1 b {}"},  // a missing value leaves its mark in sight
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill_pattern(c.pattern, c.values), c.filled) << c.pattern;
    }
}

// The code of an escape's four hex digits (upper-case) when it names a character that values
// show as an escape: U+0000 to U+001F, U+007F to U+009F, U+2028 or U+2029.
std::optional<char32_t> escaped_code(std::string_view hex) {
    if (hex.size() < 4 || !std::all_of(hex.begin(), hex.begin() + 4, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    const auto code = static_cast<char32_t>(std::stoul(std::string(hex.substr(0, 4)), nullptr, 16));
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
        return code;
    }
    return std::nullopt;
}

// A value read back from a line as the user guide tells: \\, \n, \r, \t and \uXXXX (00XX with XX
// from 00 to 1F or 7F to 9F, 2028 or 2029, upper-case) stand for what they escape, any other
// backslash for itself.
std::string read_back(std::string_view shown) {
    std::string value;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const std::string_view rest = shown.substr(at);
        if (rest.size() < 2 || rest[0] != '\\') {
            value += rest[0];
        } else if (rest[1] == '\\' || rest[1] == 'n' || rest[1] == 'r' || rest[1] == 't') {
            value += rest[1] == 'n' ? '\n' : rest[1] == 'r' ? '\r' : rest[1] == 't' ? '\t' : '\\';
            ++at;
        } else if (const std::optional<char32_t> code = rest[1] == 'u' ? escaped_code(rest.substr(2)) : std::nullopt) {
            append_utf8(value, *code);
            at += 5;
        } else {
            value += '\\';
        }
    }
    return value;
}

// Whether the value holds a character that some reader takes for the end of a line or that the
// log shows as an escape: U+0000 to U+001F, U+007F to U+009F, U+2028, U+2029.
bool has_escaped_character(std::string_view value) {
    const bool c0 = std::any_of(value.begin(), value.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    bool c1 = false;
    for (std::size_t at = 0; at + 1 < value.size(); ++at) {
        c1 = c1 || (value[at] == '\xC2' && static_cast<unsigned char>(value[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(value[at + 1]) <= 0x9F);
    }
    return c0 || c1 || value.find("\xE2\x80\xA8") != std::string_view::npos ||
           value.find("\xE2\x80\xA9") != std::string_view::npos;
}

TEST(LogMessage, AValueCannotBreakOrForgeALineAndReadsBackExactly) {
    using namespace std::string_view_literals;
    struct Case {
        const char* what;
        LineText line;
        std::initializer_list<std::string_view> values;
        std::string message;
    };
    const Case cases[] = {
        {"a mode whose line feed would forge a line",
         log_text::TOPOLOGY_SET,
         {"extend\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt"},
         "Topologie 'extend\\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt' erfolgreich gesetzt"},
        {"an id with a CR LF; its other backslash starts no escape",
         log_text::NEW_MONITOR,
         {"DISPLAY\\ABC\r\nX", "1920", "1080"},
         "Neuer Monitor erkannt: DISPLAY\\ABC\\r\\nX (1920x1080) - füge Standard-Eintrag hinzu"},
        {"a path without a control character, byte for byte",
         log_text::CONFIG_NOT_FOUND,
         {"C:\\Users\\nina\\tmp\\u0001\\veyra\\config.toml"},
         "Keine config.toml gefunden unter C:\\Users\\nina\\tmp\\u0001\\veyra\\config.toml, erstelle neue "
         "Konfiguration"},
        {"a path with one: backslashes that would read as escapes are doubled",
         log_text::CONFIG_NOT_FOUND,
         {"C:\\Users\\nina\x01\\veyra\\\x1B"},
         "Keine config.toml gefunden unter C:\\Users\\\\nina\\u0001\\veyra\\\\\\u001B, erstelle neue Konfiguration"},
        {"an error text with a tab, DEL and NUL",
         log_text::RESOLUTION_FAILED,
         {"DISPLAY\\X", "Fehler\tA\x7F\0B"sv},
         "Fehler beim Setzen der Auflösung für DISPLAY\\X: Fehler\\tA\\u007F\\u0000B"},
        {"what already looks like escapes, beside a line feed",
         log_text::CONFIG_NOT_PARSED,
         {"a\\n\\u001F\\u0041\\u001f\\\\\n"},
         "Fehler beim Parsen von config.toml (a\\\\n\\\\u001F\\u0041\\u001f\\\\\\\\\\n), verwende "
         "Standard-Konfiguration"},
        {"UTF-8 stays as it is", log_text::TOPOLOGY_SET, {"Büro\r"}, "Topologie 'Büro\\r' erfolgreich gesetzt"},
        // Line ends to other readers: NEL (U+0085) and every C1 control, U+2028 and U+2029.
        {"a mode whose NEL would forge a line",
         log_text::TOPOLOGY_SET,
         {"extend\xC2\x85[2026-01-01 00:00:00] veyra beendet"},
         "Topologie 'extend\\u0085[2026-01-01 00:00:00] veyra beendet' erfolgreich gesetzt"},
        {"the ends of the C1 range and the two separators; their neighbours stay",
         log_text::TOPOLOGY_SET,
         {"\x7F\xC2\x80\xC2\x9F\xC2\xA0\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA"},
         "Topologie '\\u007F\\u0080\\u009F\xC2\xA0\xE2\x80\xA7\\u2028\\u2029\xE2\x80\xAA' erfolgreich gesetzt"},
        {"backslashes before the new escapes, written or raw",
         log_text::CONFIG_NOT_PARSED,
         {"\\u0085\\u009f\\u2029\\u2030\\\xE2\x80\xA8"},
         "Fehler beim Parsen von config.toml (\\\\u0085\\u009f\\\\u2029\\u2030\\\\\\u2028), verwende "
         "Standard-Konfiguration"},
        {"a value without any of them, byte for byte",
         log_text::CONFIG_NOT_FOUND,
         {"C:\\B\xC3\xBCro\\u0085\\u2028\xC2\xA0\xE2\x80\xA7\\config.toml"},
         "Keine config.toml gefunden unter C:\\B\xC3\xBCro\\u0085\\u2028\xC2\xA0\xE2\x80\xA7\\config.toml, erstelle "
         "neue "
         "Konfiguration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log_message(c.line, c.values), c.message);
        for (const std::string_view value : c.values) {
            EXPECT_FALSE(has_escaped_character(log_value(value)));
            if (has_escaped_character(value)) {
                EXPECT_EQ(read_back(log_value(value)), value);
            }
        }
    }
}

}  // namespace
}  // namespace veyra
