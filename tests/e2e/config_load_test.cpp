// Loading config.toml at start-up, through the real veyra.exe. (Saving needs the apply
// pipeline, which does not add monitors yet; it is tested in-process, in tests/win.)
#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

const std::string START_APPLY = "Wende Konfiguration an (Auslöser: Start)";

TEST(ConfigLoad, StartUpLogsOneLineForAFileThatCannotBeUsedAndLeavesTheFileAlone) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nothing: no config.toml
        std::string line;                  // empty: no line before the apply line
    };
    const Case cases[] = {
        {"no file", std::nullopt, "not found"},
        {"a UTF-16 file", "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0"s, "not found"},
        {"a wrong type",
         "[config]\nmode = \"clone\"\nsetonstart = true\n",
         "Fehler beim Parsen von config.toml (config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: true "
         "(Zeile 3, Spalte 14)), verwende Standard-Konfiguration"},
        {"a monitor without height",
         "[[monitors]]\ndeviceid = 'DISPLAY\\A\\1'\nwidth = 1920\n",
         "Fehler beim Parsen von config.toml (monitors[0]: Pflichtschlüssel height fehlt (Zeile 1, Spalte 1)), "
         "verwende Standard-Konfiguration"},
        {"a syntax error",
         "[config]\nmode = 'clone\n",
         "Fehler beim Parsen von config.toml (Error while parsing literal string: control characters other than TAB "
         "(U+0009) are explicitly prohibited (Zeile 2, Spalte 14)), verwende Standard-Konfiguration"},
        {"an empty file", "", ""},
        {"a valid file with a byte-order mark",
         "\xEF\xBB\xBF[config]\r\nmode = \"clone\"\r\n\r\n[[monitors]]\r\ndeviceid = 'DISPLAY\\A\\1'\r\nwidth = 1920\r\n"
         "height = 1080\r\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        if (c.bytes) {
            write_bytes(home.config_file(), *c.bytes);
        }
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);

        std::vector<std::string> expected;
        if (c.line == "not found") {
            expected.push_back("Keine config.toml gefunden unter " + utf8(home.config_file()) +
                               ", erstelle neue Konfiguration");
        } else if (!c.line.empty()) {
            expected.push_back(c.line);
        }
        expected.push_back(START_APPLY);
        EXPECT_EQ(home.log_messages(), expected);

        if (c.bytes) {
            EXPECT_EQ(read_bytes(home.config_file()), *c.bytes);
        } else {
            EXPECT_FALSE(std::filesystem::exists(home.config_file()));
        }
    }
}

}  // namespace
}  // namespace veyra::tests
