#include "logging/log_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace veyra {
namespace {

TEST(LogMessages, FillPutsTheValuesIntoThePatternInOrder) {
    struct Case {
        std::string_view pattern;
        std::initializer_list<std::string_view> values;
        std::string filled;
    };
    const Case cases[] = {
        {"Neuer Monitor erkannt: {} ({}x{}) - füge", {"DISPLAY\\A", "1920", "1080"},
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

// A value read back from a line as the user guide tells: \\, \n, \r, \t and \u00XX (00 to 1F or 7F,
// upper-case) stand for what they escape, any other backslash for itself.
std::string read_back(std::string_view shown) {
    std::string value;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const std::string_view rest = shown.substr(at);
        if (rest.size() < 2 || rest[0] != '\\') {
            value += rest[0];
        } else if (rest[1] == '\\' || rest[1] == 'n' || rest[1] == 'r' || rest[1] == 't') {
            value += rest[1] == 'n' ? '\n' : rest[1] == 'r' ? '\r' : rest[1] == 't' ? '\t' : '\\';
            ++at;
        } else if (rest.size() >= 6 && rest.substr(1, 3) == "u00" &&
                   (rest.substr(4, 2) == "7F" ||
                    ((rest[4] == '0' || rest[4] == '1') && std::isxdigit(static_cast<unsigned char>(rest[5])) &&
                     !std::islower(static_cast<unsigned char>(rest[5]))))) {
            value += static_cast<char>(std::stoi(std::string(rest.substr(4, 2)), nullptr, 16));
            at += 5;
        } else {
            value += '\\';
        }
    }
    return value;
}

bool has_control_character(std::string_view value) {
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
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
        {"a mode whose line feed would forge a line", log_text::TOPOLOGY_SET,
         {"extend\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt"},
         "Topologie 'extend\\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt' erfolgreich gesetzt"},
        {"an id with a CR LF; its other backslash starts no escape", log_text::NEW_MONITOR,
         {"DISPLAY\\ABC\r\nX", "1920", "1080"},
         "Neuer Monitor erkannt: DISPLAY\\ABC\\r\\nX (1920x1080) - füge Standard-Eintrag hinzu"},
        {"a path without a control character, byte for byte", log_text::CONFIG_NOT_FOUND,
         {"C:\\Users\\nina\\tmp\\u0001\\veyra\\config.toml"},
         "Keine config.toml gefunden unter C:\\Users\\nina\\tmp\\u0001\\veyra\\config.toml, erstelle neue "
         "Konfiguration"},
        {"a path with one: backslashes that would read as escapes are doubled", log_text::CONFIG_NOT_FOUND,
         {"C:\\Users\\nina\x01\\veyra\\\x1B"},
         "Keine config.toml gefunden unter C:\\Users\\\\nina\\u0001\\veyra\\\\\\u001B, erstelle neue Konfiguration"},
        {"an error text with a tab, DEL and NUL", log_text::RESOLUTION_FAILED,
         {"DISPLAY\\X", "Fehler\tA\x7F\0B"sv},
         "Fehler beim Setzen der Auflösung für DISPLAY\\X: Fehler\\tA\\u007F\\u0000B"},
        {"what already looks like escapes, beside a line feed", log_text::CONFIG_NOT_PARSED,
         {"a\\n\\u001F\\u0041\\u001f\\\\\n"},
         "Fehler beim Parsen von config.toml (a\\\\n\\\\u001F\\u0041\\u001f\\\\\\\\\\n), verwende "
         "Standard-Konfiguration"},
        {"UTF-8 stays as it is", log_text::TOPOLOGY_SET, {"Büro\r"}, "Topologie 'Büro\\r' erfolgreich gesetzt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log_message(c.line, c.values), c.message);
        for (const std::string_view value : c.values) {
            EXPECT_FALSE(has_control_character(log_value(value)));
            if (has_control_character(value)) {
                EXPECT_EQ(read_back(log_value(value)), value);
            }
        }
    }
}

}  // namespace
}  // namespace veyra
