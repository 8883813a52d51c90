/*
 * Checks the reader and the writer of the TOML configuration against each other and against fixed
 * texts. The reader either returns a complete Config or one error with the key's path, the reason
 * and the line and column. The writer's output is compared byte for byte, and it has to refuse the
 * values the reader refuses, in the same words. At the end a seeded generator builds valid Configs
 * that are rendered and parsed again and must come back equal. Lines and columns are counted by
 * hand from the test texts, so an added line in a shared fragment shifts the expected positions.
 */
#include "config/config_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace veyra {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in veyra itself
// and not in the unnamed namespace below, where they would not be found. Without them a failed
// comparison would show bytes instead of fields. The unary plus turns the 8-bit flags into int,
// which would otherwise print as characters.
void PrintTo(const MonitorConfig& m, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(m.deviceid) << ", " << +m.setonstart << ", " << +m.setonchange << ", "
        << m.width << ", " << m.height;
    // Optional values appear only when set, so a failure tells a key that is absent from one that
    // is 0.
    if (m.refresh) {
        *os << ", refresh " << *m.refresh;
    }
    if (m.rotation) {
        *os << ", rotation " << *m.rotation;
    }
    if (m.scale) {
        *os << ", scale " << *m.scale;
    }
    if (m.hdr) {
        *os << ", hdr " << *m.hdr;
    }
    *os << "}";
}

// PrintToString quotes the name and the ids, which keeps an empty text or a trailing space visible
// in the message.
void PrintTo(const LayoutConfig& l, std::ostream* os) {
    *os << "{" << (l.name ? "name " + ::testing::PrintToString(*l.name) + ", " : "") << +l.setonstart << ", "
        << +l.setonchange << ", primary " << ::testing::PrintToString(l.primary);
    // The coordinates are printed for monitors that are off too, since they are part of the
    // comparison.
    for (const LayoutPosition& p : l.positions) {
        *os << ", " << ::testing::PrintToString(p.deviceid) << " (" << p.x << ", " << p.y << ")"
            << (p.enabled ? "" : " off");
    }
    *os << "}";
}

// The two vectors are printed element by element through the overloads above.
void PrintTo(const Config& c, std::ostream* os) {
    *os << "{mode " << ::testing::PrintToString(c.config.mode) << ", " << +c.config.setonstart << ", "
        << +c.config.setonchange << "; monitors " << ::testing::PrintToString(c.monitors) << "; layouts "
        << ::testing::PrintToString(c.layouts) << "}";
}

namespace {

// Leaves the layouts empty; tests that need some set them afterwards.
Config make(GlobalConfig global, std::vector<MonitorConfig> monitors = {}) {
    return Config{std::move(global), std::move(monitors)};
}

// The values that hold when a file says nothing: mode extend and both flags 1, as the rendering of
// an empty Config further down shows.
const GlobalConfig DEFAULTS{};

// before + times x part + after
std::string repeated(std::string_view before, std::string_view part, std::size_t times, std::string_view after = "") {
    // The parts are counted without the one in before: repeated("x", ".x", 499) gives a dotted key
    // of 500 parts.
    std::string text(before);
    for (std::size_t i = 0; i < times; ++i) {
        text += part;
    }
    text += after;
    return text;
}

// Holds the whole expected Config, so a text that sets one key also proves that the other fields
// kept their defaults.
struct AcceptCase {
    const char* what;
    std::string text;
    Config expected;
};

// Everything here has to load. That includes forms the writer does not produce, such as positional
// arrays, inline tables and other integer notations, because a file may be written by hand.
TEST(ParseConfig, ReadsEveryAcceptedFormOntoTheRecords) {
    // Sections can come as tables or as arrays by position. In a positional monitor the order is
    // id, setonstart, setonchange, width, height, so ['B', 1, 0, 1, 2] is 1 x 2 with setonchange
    // off. Flags are stored as read, 2 and 255 included; whether they mean yes is decided
    // elsewhere. Two entries with the same id both stay in the list, in file order. The runs of
    // 2000 dots and brackets are far above the nesting limit of 512, so counting them inside
    // strings or comments would refuse a valid file.
    const AcceptCase cases[] = {
        {"an empty text", "", Config{}},
        {"comments and blank lines only", "# veyra\n\n   # [config]\r\n\t\n", Config{}},
        {"only the mode", "[config]\nmode = \"clone\"\n", make({"clone", 1, 1})},
        {"a byte-order mark before the text", "\xEF\xBB\xBF[config]\nmode = 'clone'\n", make({"clone", 1, 1})},
        {"CRLF line ends",
         "[config]\r\nsetonstart = 0\r\n\r\n[[monitors]]\r\ndeviceid = 'A\\B'\r\nwidth = 800\r\nheight = 600\r\n",
         make({"extend", 0, 1}, {{"A\\B", 1, 1, 800, 600}})},
        {"flags and sizes at both ends of their ranges, stored as read",
         "[config]\nsetonstart = 0\nsetonchange = 255\n[[monitors]]\ndeviceid = ''\nsetonstart = 2\n"
         "setonchange = 0\nwidth = 0\nheight = 4294967295\n",
         make({"extend", 0, 255}, {{"", 2, 0, 0, 4294967295u}})},
        {"other TOML integer notations",
         "[[monitors]]\ndeviceid = 'X'\nsetonstart = +0\nsetonchange = 0o1\nwidth = 0x780\nheight = 1_080\n",
         make(DEFAULTS, {{"X", 0, 1, 1920, 1080}})},
        {"a basic string with escaped backslashes and a literal string give the same id",
         "[[monitors]]\ndeviceid = \"DISPLAY\\\\ABC1234\\\\X\"\nwidth = 1\nheight = 2\n"
         "[[monitors]]\ndeviceid = 'DISPLAY\\ABC1234\\X'\nwidth = 1\nheight = 2\n",
         make(DEFAULTS, {{"DISPLAY\\ABC1234\\X", 1, 1, 1, 2}, {"DISPLAY\\ABC1234\\X", 1, 1, 1, 2}})},
        {"multi-line strings, with the first line feed and a line-ending backslash dropped",
         "[config]\nmode = \"\"\"\ncl\\\n   one\"\"\"\n[[monitors]]\ndeviceid = '''\nA\\B\n'''\nwidth = 1\nheight = "
         "2\n",
         make({"clone", 1, 1}, {{"A\\B\n", 1, 1, 1, 2}})},
        {"escapes and non-ASCII text", "[config]\nmode = \"\\\"q\\\" \\\\ \\t \\u00e9 \\U0001F600 \\u0000 ä\"\n",
         make({std::string("\"q\" \\ \t \xC3\xA9 \xF0\x9F\x98\x80 ") + '\0' + " \xC3\xA4", 1, 1})},
        {"unknown keys of any type at the root, in [config] and in a monitor",
         "title = 1.5\n[other]\nx = [1, {a = 2}]\n[config]\nextra = 1979-05-27\nmode = 'clone'\n"
         "[[monitors]]\nname = true\ndeviceid = 'X'\nwidth = 1\nheight = 2\n[monitors.sub]\nk = 'v'\n",
         make({"clone", 1, 1}, {{"X", 1, 1, 1, 2}})},
        {"keys are case-sensitive", "[config]\nMode = \"clone\"\nSETONSTART = 0\n", Config{}},
        {"dotted and quoted keys", "config.mode = \"clone\"\n\"config\".'setonstart' = 0\n", make({"clone", 0, 1})},
        {"an inline table for config", "config = { mode = \"clone\", setonchange = 0 }\n", make({"clone", 1, 0})},
        {"an inline array of inline tables for monitors",
         "monitors = [{ deviceid = 'A\\B', width = 800, height = 600 }]\n", make(DEFAULTS, {{"A\\B", 1, 1, 800, 600}})},
        {"the positional form of config", "config = [\"clone\", 1, 0]\n", make({"clone", 1, 0})},
        {"the positional form with trailing defaults left out", "config = [\"clone\"]\n", make({"clone", 1, 1})},
        {"an empty positional config", "config = []\n", Config{}},
        {"a positional monitor, values after the last field ignored",
         "monitors = [[\"DISPLAY\\\\A\\\\1\", 0, 1, 1024, 768, 'x', {y = 1.5}]]\n",
         make(DEFAULTS, {{"DISPLAY\\A\\1", 0, 1, 1024, 768}})},
        {"positional and table monitors mixed, in file order",
         "monitors = [\n  ['B', 1, 0, 1, 2],  # first\n  {deviceid = 'A', width = 3, height = 4},\n]\n",
         make(DEFAULTS, {{"B", 1, 0, 1, 2}, {"A", 1, 1, 3, 4}})},
        {"an empty monitors array", "monitors = []\n", Config{}},
        {"dots and brackets inside strings and comments do not nest",
         "# [[[[[[[ a.b.c.d.e.f.g.h\n[config]\nmode = \"" + std::string(2000, '.') +
             "\"\n"
             "[[monitors]]\ndeviceid = '''\n" +
             std::string(2000, '[') + "'''\nwidth = 1 # " + std::string(2000, '{') + "\nheight = 2\n",
         make({std::string(2000, '.'), 1, 1}, {{std::string(2000, '['), 1, 1, 1, 2}})},
        {"a dotted key of 500 parts is still within the nesting limit", repeated("x", ".x", 499, " = 1\n"), Config{}},
        // toml++ 3.3.0 reaches __builtin_unreachable for such characters after a line-ending
        // backslash (mended in config/toml.hpp); the sanitizers of this lane would stop here.
        {"non-ASCII text after a line-ending backslash", "[config]\nmode = \"\"\"x\\\n   \xC3\xA9\"\"\"\n",
         make({"x\xC3\xA9", 1, 1})},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(c.text);
        // ASSERT ends the test here, because value() has nothing to give when parsing failed.
        ASSERT_TRUE(parsed.ok()) << c.what << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), c.expected) << c.what;
    }
}

// The error is compared in full, position included.
struct RejectCase {
    std::string text;
    std::string error;
};

const std::string MONITOR_HEAD = "[[monitors]]\ndeviceid = 'X'\n";

// A single bad value fails the whole text: there is no partly filled Config, even when the other
// entries are valid.
TEST(ParseConfig, RejectsTheWholeDocumentNamingWhatAndWhere) {
    // A column is where the value starts, not the key: in "setonstart = true" the value begins at
    // column 14. A missing key has no place of its own, so the error points to the entry that
    // lacks it. For positional forms the path has the index first and the field name in brackets,
    // as in monitors[0][4] (height). Syntax errors keep the English text of toml++ and add the
    // position in German.
    const RejectCase cases[] = {
        // Types and ranges.
        {"[config]\nsetonstart = true\n",
         "config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: true (Zeile 2, Spalte 14)"},
        {MONITOR_HEAD + "setonchange = false\nwidth = 1\nheight = 2\n",
         "monitors[0].setonchange: Ganzzahl von 0 bis 255 erwartet, gefunden: false (Zeile 3, Spalte 15)"},
        {"[config]\nsetonchange = 256\n",
         "config.setonchange: Ganzzahl von 0 bis 255 erwartet, gefunden: 256 (Zeile 2, Spalte 15)"},
        {"[config]\nsetonstart = -1\n",
         "config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: -1 (Zeile 2, Spalte 14)"},
        {MONITOR_HEAD + "width = -1\nheight = 2\n",
         "monitors[0].width: Ganzzahl von 0 bis 4294967295 erwartet, gefunden: -1 (Zeile 3, Spalte 9)"},
        {MONITOR_HEAD + "width = 4294967296\nheight = 2\n",
         "monitors[0].width: Ganzzahl von 0 bis 4294967295 erwartet, gefunden: 4294967296 (Zeile 3, Spalte 9)"},
        {MONITOR_HEAD + "width = 1920.0\nheight = 2\n",
         "monitors[0].width: Ganzzahl von 0 bis 4294967295 erwartet, gefunden: Gleitkommazahl (Zeile 3, Spalte 9)"},
        {MONITOR_HEAD + "width = 1\nheight = \"1080\"\n",
         "monitors[0].height: Ganzzahl von 0 bis 4294967295 erwartet, gefunden: Zeichenkette (Zeile 4, Spalte 10)"},
        {"[[monitors]]\ndeviceid = 5\nwidth = 1\nheight = 2\n",
         "monitors[0].deviceid: Zeichenkette erwartet, gefunden: 5 (Zeile 2, Spalte 12)"},
        {"[config]\nmode = ['clone']\n", "config.mode: Zeichenkette erwartet, gefunden: Array (Zeile 2, Spalte 8)"},
        {"[config]\nmode = 1979-05-27\n", "config.mode: Zeichenkette erwartet, gefunden: Datum (Zeile 2, Spalte 8)"},
        {"[config]\nmode = {}\n", "config.mode: Zeichenkette erwartet, gefunden: Tabelle (Zeile 2, Spalte 8)"},
        // Shapes of the two sections.
        {"config = 'clone'\n", "config: Tabelle oder Array erwartet, gefunden: Zeichenkette (Zeile 1, Spalte 10)"},
        {"[monitors]\ndeviceid = 'X'\n", "monitors: Array erwartet, gefunden: Tabelle (Zeile 1, Spalte 1)"},
        {"monitors = 5\n", "monitors: Array erwartet, gefunden: 5 (Zeile 1, Spalte 12)"},
        {"monitors = [5]\n", "monitors[0]: Tabelle oder Array erwartet, gefunden: 5 (Zeile 1, Spalte 13)"},
        // Required fields: one bad entry fails the valid ones with it.
        {MONITOR_HEAD + "width = 1\nheight = 2\n\n[[monitors]]\ndeviceid = 'Y'\nwidth = 1\n",
         "monitors[1]: Pflichtschlüssel height fehlt (Zeile 6, Spalte 1)"},
        {"monitors = [{width = 1, height = 2}]\n", "monitors[0]: Pflichtschlüssel deviceid fehlt (Zeile 1, Spalte 13)"},
        {"monitors = [['X', 1, 1, 800]]\n", "monitors[0]: Array endet vor dem Pflichtfeld height (Zeile 1, Spalte 13)"},
        {"monitors = [[]]\n", "monitors[0]: Array endet vor dem Pflichtfeld deviceid (Zeile 1, Spalte 13)"},
        {"config = ['clone', true]\n",
         "config[1] (setonstart): Ganzzahl von 0 bis 255 erwartet, gefunden: true (Zeile 1, Spalte 20)"},
        {"monitors = [['X', 1, 1, 800, -5]]\n",
         "monitors[0][4] (height): Ganzzahl von 0 bis 4294967295 erwartet, gefunden: -5 (Zeile 1, Spalte 30)"},
        // Syntax: toml++'s own description, then the place.
        {"[config]\nmode = 'a'\nmode = 'b'\n",
         "Error while parsing key-value pair: cannot redefine existing string 'mode' (Zeile 3, Spalte 8)"},
        {"[config]\n[config]\n",
         "Error while parsing table header: cannot redefine existing table 'config' (Zeile 2, Spalte 1)"},
        {"monitors = []\n[[monitors]]\n",
         "Error while parsing table header: cannot redefine existing array 'monitors' as array-of-tables (Zeile 2, "
         "Spalte 1)"},
        {"[config]\nmode = \"clone\n",
         "Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited "
         "(Zeile 2, Spalte 14)"},
        {MONITOR_HEAD + "width = 01\n",
         "Error while parsing decimal integer: leading zeroes are prohibited (Zeile 3, Spalte 11)"},
        {"[config]\nmode = \"x\x7Fy\"\n",
         "Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited "
         "(Zeile 2, Spalte 10)"},
        {"a = 1\rb = 2\n",
         "Error while parsing key-value pair: expected '\\n' after '\\r', saw 'b' (Zeile 1, Spalte 7)"},
        {"a = 9223372036854775808\n",
         "Error while parsing decimal integer: '9223372036854775808' is not representable in 64 bits (Zeile 1, Spalte "
         "24)"},
        {"a = 1\n\xC3\x28 = 2\n", "Encountered invalid utf-8 sequence (Zeile 1, Spalte 6)"},
        // toml++ 3.3.0 asserts (or, built with clang, assumes) that a table header's key starts
        // with a key character, and reaches __builtin_unreachable for a non-ASCII character
        // outside a string; both are mended in config/toml.hpp and must end in clean errors.
        {"[[[config]]]\n",
         "Error while parsing key: expected bare key starting character or string delimiter, saw '[' (Zeile 1, Spalte "
         "3)"},
        {"[=]\n",
         "Error while parsing key: expected bare key starting character or string delimiter, saw '=' (Zeile 1, Spalte "
         "2)"},
        {"\xC3\xA9 = 1\n",
         "Error while parsing root table: expected keys, tables, whitespace or comments, saw '\xC3\xA9' (Zeile 1, "
         "Spalte 1)"},
        {"[config]\nmode = \xC3\xA9xtend\n",
         "Error while parsing value: could not determine value type (Zeile 2, Spalte 8)"},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(c.text);
        // Printing the text identifies the case, since these rows have no name.
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

// Matches the entry that the texts below describe: id X, 1 x 2, both flags at their default.
MonitorConfig with_mode(std::optional<std::uint16_t> refresh, std::optional<std::uint16_t> rotation) {
    MonitorConfig monitor{"X", 1, 1, 1, 2};
    monitor.refresh = refresh;
    monitor.rotation = rotation;
    return monitor;
}

// refresh and rotation: each value either lands in the entry or fails the whole parse, in the
// same form as every other number of the file.
TEST(ParseConfig, ReadsRefreshAndRotationOrRejectsThem) {
    // Either parsed is set and error is empty, or the other way round; the loop chooses its checks
    // by parsed.
    struct Case {
        std::string keys;  // after the required keys of one [[monitors]] entry
        std::optional<MonitorConfig> parsed;
        std::string error;
    };
    const std::string where = " (Zeile 5, Spalte ";
    // The ranges are closed: 1 and 1000 pass as rates, 0 and 1001 do not. Rotation takes just the
    // four quarter turns, so 360 is refused and not reduced to 0, and 90.0 is refused for its
    // type. The order of the keys in the file does not matter, and 0x90 is 144. The value starts
    // at column 11 after "refresh = " and at column 12 after "rotation = ".
    const Case cases[] = {
        {"", with_mode(std::nullopt, std::nullopt), ""},
        {"refresh = 1\n", with_mode(1, std::nullopt), ""},
        {"refresh = 1000\nrotation = 0\n", with_mode(1000, 0), ""},
        {"rotation = 270\nrefresh = 0x90\n", with_mode(144, 270), ""},
        {"rotation = 90\n", with_mode(std::nullopt, 90), ""},
        {"rotation = 180\n", with_mode(std::nullopt, 180), ""},
        {"refresh = 0\n", std::nullopt,
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: 0" + where + "11)"},
        {"refresh = 1001\n", std::nullopt,
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: 1001" + where + "11)"},
        {"refresh = -60\n", std::nullopt,
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: -60" + where + "11)"},
        {"refresh = 59.94\n", std::nullopt,
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: Gleitkommazahl" + where + "11)"},
        {"refresh = '144'\n", std::nullopt,
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: Zeichenkette" + where + "11)"},
        {"rotation = 45\n", std::nullopt,
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: 45" + where + "12)"},
        {"rotation = -90\n", std::nullopt,
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: -90" + where + "12)"},
        {"rotation = 360\n", std::nullopt,
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: 360" + where + "12)"},
        {"rotation = 90.0\n", std::nullopt,
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: Gleitkommazahl" + where + "12)"},
        {"rotation = true\n", std::nullopt,
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: true" + where + "12)"},
    };
    for (const auto& c : cases) {
        // Each case's keys are put behind a complete entry, so an error can come only from them.
        const Result<Config> parsed = parse_config(MONITOR_HEAD + "width = 1\nheight = 2\n" + c.keys);
        if (c.parsed) {
            ASSERT_TRUE(parsed.ok()) << c.keys << ": " << parsed.error();
            EXPECT_EQ(parsed.value(), make(DEFAULTS, {*c.parsed})) << c.keys;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.keys;
            EXPECT_EQ(parsed.error(), c.error) << c.keys;
        }
    }

    // The inline form takes them like any key; the positional form keeps its five fields, so
    // values after them stay ignored.
    EXPECT_EQ(
        parse_config("monitors = [{ deviceid = 'X', width = 1, height = 2, refresh = 144, rotation = 90 }]\n").value(),
        make(DEFAULTS, {with_mode(144, 90)}));
    // The five positional fields end with height, 2. The 144 and 90 after it are dropped without
    // an error, so a positional monitor cannot set a rate or a rotation.
    EXPECT_EQ(parse_config("monitors = [['X', 1, 1, 1, 2, 144, 90]]\n").value(),
              make(DEFAULTS, {with_mode(std::nullopt, std::nullopt)}));
}

// The counterpart of with_mode for the other two optional keys; rate and rotation stay unset.
MonitorConfig with_settings(std::optional<std::uint16_t> scale, std::optional<bool> hdr) {
    MonitorConfig monitor{"X", 1, 1, 1, 2};
    monitor.scale = scale;
    monitor.hdr = hdr;
    return monitor;
}

// scale takes the twelve values of Windows' scaling table and hdr takes 0 and 1; anything else
// fails the whole parse, and the error for scale lists what it takes.
TEST(ParseConfig, ReadsScaleAndHdrOrRejectsThem) {
    // Runs over the table of the code itself, so the accepted values are tested in full, while the
    // error text below spells them out and has to be changed along with the table.
    for (const std::uint16_t percent : SCALE_PERCENTS) {
        const Result<Config> parsed =
            parse_config(MONITOR_HEAD + "width = 1\nheight = 2\nscale = " + std::to_string(percent) + "\n");
        ASSERT_TRUE(parsed.ok()) << percent << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), make(DEFAULTS, {with_settings(percent, std::nullopt)}));
    }

    // As in the test before, parsed decides whether the row expects an entry or an error.
    struct Case {
        std::string keys;  // after the required keys of one [[monitors]] entry
        std::optional<MonitorConfig> parsed;
        std::string error;
    };
    // The list of values is the same in each scale error; a row adds what was found and where.
    const std::string scales =
        "monitors[0].scale: 100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 450 oder 500 "
        "erwartet, gefunden: ";
    const std::string where = " (Zeile 5, Spalte ";
    // The range has to be checked before the value is narrowed: 65686 is 65536 + 150 and would
    // pass as 150 once cut to 16 bits. 275 lies between two accepted values and is not rounded to
    // either. For hdr, the TOML value true is refused although it looks fitting, since the file
    // uses 0 and 1. The value starts at column 9 after "scale = " and at column 7 after "hdr = ".
    const Case cases[] = {
        {"hdr = 1\n", with_settings(std::nullopt, true), ""},
        {"hdr = 0\nscale = 0x96\n", with_settings(150, false), ""},
        {"scale = 110\n", std::nullopt, scales + "110" + where + "9)"},
        {"scale = 0\n", std::nullopt, scales + "0" + where + "9)"},
        {"scale = 275\n", std::nullopt, scales + "275" + where + "9)"},
        {"scale = 550\n", std::nullopt, scales + "550" + where + "9)"},
        {"scale = -150\n", std::nullopt, scales + "-150" + where + "9)"},
        {"scale = 65686\n", std::nullopt, scales + "65686" + where + "9)"},  // 150 in 16 bits
        {"scale = 150.0\n", std::nullopt, scales + "Gleitkommazahl" + where + "9)"},
        {"scale = '150'\n", std::nullopt, scales + "Zeichenkette" + where + "9)"},
        {"scale = true\n", std::nullopt, scales + "true" + where + "9)"},
        {"hdr = 2\n", std::nullopt, "monitors[0].hdr: 0 oder 1 erwartet, gefunden: 2" + where + "7)"},
        {"hdr = -1\n", std::nullopt, "monitors[0].hdr: 0 oder 1 erwartet, gefunden: -1" + where + "7)"},
        {"hdr = true\n", std::nullopt, "monitors[0].hdr: 0 oder 1 erwartet, gefunden: true" + where + "7)"},
        {"hdr = 1.0\n", std::nullopt, "monitors[0].hdr: 0 oder 1 erwartet, gefunden: Gleitkommazahl" + where + "7)"},
        {"hdr = '1'\n", std::nullopt, "monitors[0].hdr: 0 oder 1 erwartet, gefunden: Zeichenkette" + where + "7)"},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(MONITOR_HEAD + "width = 1\nheight = 2\n" + c.keys);
        if (c.parsed) {
            ASSERT_TRUE(parsed.ok()) << c.keys << ": " << parsed.error();
            // The whole Config is compared, so a scale that landed in another field would fail as
            // well.
            EXPECT_EQ(parsed.value(), make(DEFAULTS, {*c.parsed})) << c.keys;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.keys;
            EXPECT_EQ(parsed.error(), c.error) << c.keys;
        }
    }

    // The inline form takes them like any key; the positional form keeps its five fields.
    EXPECT_EQ(parse_config("monitors = [{ deviceid = 'X', width = 1, height = 2, scale = 125, hdr = 0 }]\n").value(),
              make(DEFAULTS, {with_settings(125, false)}));
    // The values after height would be a rate of 60, a rotation of 0, a scaling of 125 and HDR on,
    // if they were read. None of them reaches the entry.
    EXPECT_EQ(parse_config("monitors = [['X', 1, 1, 1, 2, 60, 0, 125, 1]]\n").value(),
              make(DEFAULTS, {with_settings(std::nullopt, std::nullopt)}));
}

// The letters in these ids have mixed case on purpose: some cases below write them with the case
// turned round and still have to match.
const std::string HOME = "DISPLAY\\DEL40A3\\5&1a2b3c&0&UID4353";
const std::string LAPTOP = "DISPLAY\\BOE0866\\4&2d4e6f&0&UID265";

// Layouts: every value either lands in the records or fails the whole parse, naming what and
// where, as everywhere else in the file.
TEST(ParseConfig, ReadsLayoutsOrRejectsThem) {
    // Only the layouts are compared, because the texts contain no other section.
    struct Case {
        std::string text;
        std::vector<LayoutConfig> parsed;
        std::string error;  // empty: parses
    };
    // Fragments that the cases join together. The layout head takes up two lines; a position
    // fragment starts with an empty line, so its header is on its second line and x on its fourth.
    const std::string layout = "[[layouts]]\nprimary = '" + HOME + "'\n";
    const std::string home_at = "\n[[layouts.positions]]\ndeviceid = '" + HOME + "'\n";
    const std::string laptop_at = "\n[[layouts.positions]]\ndeviceid = '" + LAPTOP + "'\n";
    const Case cases[] = {
        {"", {}, ""},
        {"layouts = []\n", {}, ""},
        {layout + home_at + "x = 0\ny = 0\n" + laptop_at + "x = -1920\ny = 180\n",
         {{1, 1, HOME, {{HOME, 0, 0}, {LAPTOP, -1920, 180}}}},
         ""},
        {"[[layouts]]\nsetonstart = 0\nsetonchange = 7\nprimary = 'display\\del40a3\\5&1A2B3C&0&uid4353'\nunknown = "
         "1\n" +
             home_at + "x = 2147483647\ny = -2147483648\nz = 'ignored'\n",
         {{0, 7, "display\\del40a3\\5&1A2B3C&0&uid4353", {{HOME, 2147483647, -2147483648}}}},
         ""},
        {"layouts = [{ primary = 'A', positions = [{ deviceid = 'a', x = 1, y = 2 }] }]\n",
         {{1, 1, "A", {{"a", 1, 2}}}},
         ""},
        {layout + home_at + "x = 0\ny = 0\n\n" + layout + laptop_at + "x = 5\ny = 6\n" + home_at + "x = 0\ny = 0\n",
         {{1, 1, HOME, {{HOME, 0, 0}}}, {1, 1, HOME, {{LAPTOP, 5, 6}, {HOME, 0, 0}}}},
         ""},
        {"layouts = 1\n", {}, "layouts: Array erwartet, gefunden: 1 (Zeile 1, Spalte 11)"},
        {"[layouts]\n", {}, "layouts: Array erwartet, gefunden: Tabelle (Zeile 1, Spalte 1)"},
        {"layouts = [['A', [['A', 0, 0]]]]\n",
         {},
         "layouts[0]: Tabelle erwartet, gefunden: Array (Zeile 1, Spalte 12)"},
        {"[[layouts]]\n" + home_at + "x = 0\ny = 0\n",
         {},
         "layouts[0]: Pflichtschlüssel primary fehlt (Zeile 1, Spalte 1)"},
        {layout, {}, "layouts[0]: Pflichtschlüssel positions fehlt (Zeile 1, Spalte 1)"},
        {layout + "positions = []\n",
         {},
         "layouts[0].positions: mindestens eine Position erwartet (Zeile 3, Spalte 13)"},
        {layout + "positions = 3\n", {}, "layouts[0].positions: Array erwartet, gefunden: 3 (Zeile 3, Spalte 13)"},
        {layout + "positions = [[1, 2]]\n",
         {},
         "layouts[0].positions[0]: Tabelle erwartet, gefunden: Array (Zeile 3, Spalte 14)"},
        {layout + home_at + "x = 0\n", {}, "layouts[0].positions[0]: Pflichtschlüssel y fehlt (Zeile 4, Spalte 1)"},
        {layout + home_at + "y = 0\n", {}, "layouts[0].positions[0]: Pflichtschlüssel x fehlt (Zeile 4, Spalte 1)"},
        {layout + "\n[[layouts.positions]]\nx = 0\ny = 0\n",
         {},
         "layouts[0].positions[0]: Pflichtschlüssel deviceid fehlt (Zeile 4, Spalte 1)"},
        {layout + home_at + "x = 2147483648\ny = 0\n",
         {},
         "layouts[0].positions[0].x: Ganzzahl von -2147483648 bis 2147483647 erwartet, gefunden: 2147483648 "
         "(Zeile 6, Spalte 5)"},
        {layout + home_at + "x = 0\ny = -2147483649\n",
         {},
         "layouts[0].positions[0].y: Ganzzahl von -2147483648 bis 2147483647 erwartet, gefunden: -2147483649 "
         "(Zeile 7, Spalte 5)"},
        {layout + home_at + "x = 1.5\ny = 0\n",
         {},
         "layouts[0].positions[0].x: Ganzzahl von -2147483648 bis 2147483647 erwartet, gefunden: Gleitkommazahl "
         "(Zeile 6, Spalte 5)"},
        {layout + home_at + "x = '0'\ny = 0\n",
         {},
         "layouts[0].positions[0].x: Ganzzahl von -2147483648 bis 2147483647 erwartet, gefunden: Zeichenkette "
         "(Zeile 6, Spalte 5)"},
        {"[[layouts]]\nprimary = 1\n" + home_at + "x = 0\ny = 0\n",
         {},
         "layouts[0].primary: Zeichenkette erwartet, gefunden: 1 (Zeile 2, Spalte 11)"},
        {"[[layouts]]\nsetonstart = true\nprimary = 'A'\n",
         {},
         "layouts[0].setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: true (Zeile 2, Spalte 14)"},
        // The primary monitor must be one of the positions, compared as monitors are looked up.
        {layout + laptop_at + "x = 0\ny = 0\n",
         {},
         "layouts[0].primary: keine der Positionen hat diese deviceid (Zeile 2, Spalte 11)"},
        {"[[layouts]]\nprimary = '" + HOME + " '\n" + home_at + "x = 0\ny = 0\n",
         {},
         "layouts[0].primary: keine der Positionen hat diese deviceid (Zeile 2, Spalte 11)"},
        // Each monitor once per layout, compared the same way; the error names the later one.
        {layout + home_at + "x = 0\ny = 0\n" + laptop_at + "x = 1\ny = 1\n" +
             "\n[[layouts.positions]]\ndeviceid = 'display\\del40a3\\5&1A2B3C&0&uid4353'\nx = 2\ny = 2\n",
         {},
         "layouts[0].positions[2].deviceid: dieselbe deviceid wie positions[0] (Zeile 15, Spalte 12)"},
        {layout + home_at + "x = 0\ny = 0\n\n[[layouts]]\nprimary = '" + LAPTOP + "'\n" + laptop_at + "x = 0\ny = 0\n" +
             laptop_at + "x = 0\ny = 0\n",
         {},
         "layouts[1].positions[1].deviceid: dieselbe deviceid wie positions[0] (Zeile 18, Spalte 12)"},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(c.text);
        // Parsed may be an empty list in a row that loads, so the empty error text is what marks
        // success.
        if (c.error.empty()) {
            ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
            EXPECT_EQ(parsed.value().layouts, c.parsed) << c.text;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }
}

// A layout's name and the monitors it turns off: read onto the records, or the reader's error.
TEST(ParseConfig, ReadsNamesAndMonitorsTurnedOffOrRejectsThem) {
    // As above, an empty error means that the text has to load.
    struct Case {
        std::string text;
        std::vector<LayoutConfig> parsed;
        std::string error;  // empty: parses
    };
    // The name line is either empty or one full line. Without a name the text is 7 lines long,
    // with one it is 8, and the later lines move down by one.
    const auto layout = [](const std::string& name_line) {
        return "[[layouts]]\n" + name_line + "primary = '" + HOME + "'\n\n[[layouts.positions]]\ndeviceid = '" + HOME +
               "'\nx = 0\ny = 0\n";
    };
    // Has no x and y, which is allowed for a monitor that is off. It ends in "0" and a line feed,
    // so cutting two characters lets a case put another value in their place.
    const std::string tv_off = "\n[[layouts.positions]]\ndeviceid = '" + LAPTOP + "'\nenabled = 0\n";
    LayoutConfig named{1, 1, HOME, {{HOME, 0, 0}}};
    named.name = "Schreibtisch";
    // Coordinates that the file leaves out for a monitor that is off are read as (0, 0).
    LayoutConfig with_off{1, 1, HOME, {{HOME, 0, 0}, {LAPTOP, 0, 0, false}}};
    // When the file does give coordinates for a monitor that is off, they are kept and not reset.
    LayoutConfig off_placed{1, 1, HOME, {{HOME, 0, 0}, {LAPTOP, -5, 7, false}}};
    LayoutConfig umlauts{1, 1, HOME, {{HOME, 0, 0}}};
    std::string sixty_four;
    // Builds 64 characters in 128 bytes. The name limit counts characters, so this one has to
    // pass, and one more letter makes it 65.
    for (int i = 0; i < 64; ++i) {
        sixty_four += "\xC3\xA4";  // one character, two bytes
    }
    umlauts.name = sixty_four;
    LayoutConfig tv{1, 1, HOME, {{HOME, 0, 0}}};
    tv.name = "TV";
    // A trailing space makes another name: "TV" and "TV " may stand side by side, since names are
    // compared without trimming.
    LayoutConfig tv_space = tv;
    tv_space.name = "TV ";
    const Case cases[] = {
        {layout("name = 'Schreibtisch'\n"), {named}, ""},
        {layout("name = '" + sixty_four + "'\n"), {umlauts}, ""},
        {layout("") + tv_off, {with_off}, ""},
        {layout("") + tv_off + "x = -5\ny = 7\n", {off_placed}, ""},
        {layout("name = 'TV'\n") + "\n" + layout("name = 'TV '\n"), {tv, tv_space}, ""},
        {layout("") + "\n[[layouts.positions]]\ndeviceid = '" + LAPTOP + "'\nenabled = 1\nx = 0\n",
         {},
         "layouts[0].positions[1]: Pflichtschlüssel y fehlt (Zeile 9, Spalte 1)"},
        {layout("") + tv_off.substr(0, tv_off.size() - 2) + "2\n",
         {},
         "layouts[0].positions[1].enabled: 0 oder 1 erwartet, gefunden: 2 (Zeile 11, Spalte 11)"},
        {layout("") + tv_off.substr(0, tv_off.size() - 2) + "false\n",
         {},
         "layouts[0].positions[1].enabled: 0 oder 1 erwartet, gefunden: false (Zeile 11, Spalte 11)"},
        {layout("") + tv_off + "x = 'links'\n",
         {},
         "layouts[0].positions[1].x: Ganzzahl von -2147483648 bis 2147483647 erwartet, gefunden: Zeichenkette "
         "(Zeile 12, Spalte 5)"},
        {"[[layouts]]\nprimary = '" + HOME + "'\n\n[[layouts.positions]]\ndeviceid = '" + HOME + "'\nenabled = 0\n" +
             tv_off,
         {},
         "layouts[0].positions: mindestens eine eingeschaltete Position erwartet (Zeile 4, Spalte 1)"},
        {"[[layouts]]\nprimary = '" + LAPTOP + "'\n\n[[layouts.positions]]\ndeviceid = '" + HOME + "'\nx = 0\ny = 0\n" +
             tv_off,
         {},
         "layouts[0].primary: die Position mit dieser deviceid ist ausgeschaltet (Zeile 2, Spalte 11)"},
        {layout("name = ''\n"),
         {},
         "layouts[0].name: Zeichenkette von 1 bis 64 Zeichen erwartet, gefunden: 0 Zeichen "
         "(Zeile 2, Spalte 8)"},
        {layout("name = '" + sixty_four + "a'\n"),
         {},
         "layouts[0].name: Zeichenkette von 1 bis 64 Zeichen erwartet, gefunden: 65 Zeichen (Zeile 2, Spalte 8)"},
        {layout("name = \"TV\\tlinks\"\n"), {}, "layouts[0].name: Steuerzeichen nicht erlaubt (Zeile 2, Spalte 8)"},
        {layout("name = \"TV\\u2028\"\n"), {}, "layouts[0].name: Steuerzeichen nicht erlaubt (Zeile 2, Spalte 8)"},
        {layout("name = 1\n"), {}, "layouts[0].name: Zeichenkette erwartet, gefunden: 1 (Zeile 2, Spalte 8)"},
        // Names are compared as device ids: ASCII letters without regard to case.
        {layout("name = 'TV'\n") + "\n" + layout("name = 'Büro'\n") + "\n" + layout("name = 'tv'\n"),
         {},
         "layouts[2].name: derselbe Name wie layouts[0] (Zeile 20, Spalte 8)"},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
            // The layouts are compared as a list, so their order in the file counts too.
            EXPECT_EQ(parsed.value().layouts, c.parsed) << c.text;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }
}

// A recursive parser uses stack for each level, so a long run of brackets or dots could end the
// process instead of giving an error. These texts have to come back as ordinary errors.
TEST(ParseConfig, RejectsDeepNestingCleanlyInsteadOfOverflowingTheStack) {
    // The column tells which limit struck. After "a = " the 257th bracket is at column 261, one
    // past the 256 levels of toml++, and the 513th is at column 517, one past our 512. With 100000
    // brackets our limit is the one reported, although that of toml++ is lower, so our check runs
    // ahead of the parse. In a dotted key the 512th dot is refused, at column 1024; in a table
    // header it is already the 256th, at column 513. A byte-order mark does not move the column.
    const RejectCase cases[] = {
        {repeated("", "[", 100000),
         "Error while parsing key: expected bare key starting character or string delimiter, saw '[' (Zeile 1, Spalte "
         "3)"},
        // toml++'s own limit for nested values comes first...
        {repeated("a = ", "[", 300),
         "Error while parsing value: exceeded maximum nested value depth of 256 "
         "(TOML_MAX_NESTED_VALUES) (Zeile 1, Spalte 261)"},
        // ...ours covers whatever else toml++ would walk recursively.
        {repeated("a = ", "[", 100000), "Verschachtelung tiefer als 512 Ebenen (Zeile 1, Spalte 517)"},
        {repeated("a", ".a", 100000, " = 1\n"), "Verschachtelung tiefer als 512 Ebenen (Zeile 1, Spalte 1024)"},
        {repeated("\n[", "a.", 100000, "a]\n"), "Verschachtelung tiefer als 512 Ebenen (Zeile 2, Spalte 513)"},
        {repeated("\xEF\xBB\xBF[", "a.", 100000, "a]\n"),
         "Verschachtelung tiefer als 512 Ebenen (Zeile 1, Spalte 513)"},
        {repeated("[[", "a.", 600, "a]]\n"), "Verschachtelung tiefer als 512 Ebenen (Zeile 1, Spalte 514)"},
        {repeated("[x]\nb = { c = 1, ", "d.", 600, "e = 2 }\n"),
         "Verschachtelung tiefer als 512 Ebenen (Zeile 2, Spalte 1033)"},
    };
    for (const auto& c : cases) {
        const Result<Config> parsed = parse_config(c.text);
        // Cuts the text to 40 characters, since some of these run to 200000 and would flood the
        // output.
        ASSERT_FALSE(parsed.ok()) << c.text.substr(0, 40);
        EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 40);
    }
}

// ---- Writing --------------------------------------------------------------------------------

TEST(RenderConfig, WritesTheFixedLayoutByteForByte) {
    // Fixes the order of keys, the spacing and the final line feed. One empty line goes before
    // each table that follows another, and none comes at the end of the file.
    const Config one = make(DEFAULTS, {{"DISPLAY\\ABC1234\\5&1A2B3C4D&0&UID4352", 1, 1, 1920, 1080}});
    EXPECT_EQ(render_config(one).value(),
              "[config]\n"
              "mode = \"extend\"\n"
              "setonstart = 1\n"
              "setonchange = 1\n"
              "\n"
              "[[monitors]]\n"
              "deviceid = 'DISPLAY\\ABC1234\\5&1A2B3C4D&0&UID4352'\n"
              "setonstart = 1\n"
              "setonchange = 1\n"
              "width = 1920\n"
              "height = 1080\n");

    // Flags other than 0 and 1 are written unchanged, so saving a file does not alter values such
    // as 2 or 255. The two ids show both string forms, basic for the empty one and literal for the
    // one with a backslash.
    const Config two = make({"clone", 0, 255}, {{"", 2, 0, 0, 4294967295u}, {"A\\B", 1, 1, 7, 8}});
    EXPECT_EQ(render_config(two).value(),
              "[config]\nmode = \"clone\"\nsetonstart = 0\nsetonchange = 255\n"
              "\n[[monitors]]\ndeviceid = \"\"\nsetonstart = 2\nsetonchange = 0\nwidth = 0\nheight = 4294967295\n"
              "\n[[monitors]]\ndeviceid = 'A\\B'\nsetonstart = 1\nsetonchange = 1\nwidth = 7\nheight = 8\n");

    // With no monitors the key is written as an empty array, and it has to come before [config]:
    // after that header it would belong to the config table.
    EXPECT_EQ(render_config(Config{}).value(),
              "monitors = []\n\n[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n");
}

// refresh and rotation follow height, in that order, each only when set; an entry with
// neither has the five key lines alone.
TEST(RenderConfig, WritesRefreshAndRotationAfterHeightOnlyWhenSet) {
    // Ends right after height, so the tail of a case follows directly.
    const std::string head =
        "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n"
        "\n[[monitors]]\ndeviceid = 'A\\B'\nsetonstart = 1\nsetonchange = 1\nwidth = 1080\n"
        "height = 1920\n";
    struct Case {
        std::optional<std::uint16_t> refresh, rotation;
        std::string tail;
    };
    // A rotation of 0 is written, since it is a value that was set; leaving it out would read back
    // as unset.
    const Case cases[] = {
        {std::nullopt, std::nullopt, ""},
        {144, std::nullopt, "refresh = 144\n"},
        {std::nullopt, 0, "rotation = 0\n"},
        {60, 90, "refresh = 60\nrotation = 90\n"},
    };
    for (const auto& c : cases) {
        MonitorConfig monitor{"A\\B", 1, 1, 1080, 1920};
        monitor.refresh = c.refresh;
        monitor.rotation = c.rotation;
        // The second monitor sets neither key. It shows that the optional lines stay within their
        // own entry and that the empty line before the next one is still there.
        const Config config = make(DEFAULTS, {monitor, {"C\\D", 0, 1, 7, 8}});
        EXPECT_EQ(render_config(config).value(),
                  head + c.tail +
                      "\n[[monitors]]\ndeviceid = 'C\\D'\nsetonstart = 0\nsetonchange = 1\nwidth = 7\nheight = 8\n")
            << c.tail;
    }
}

// scale and hdr follow rotation, in that order, each only when set; an entry with neither ends
// with its last mode key.
TEST(RenderConfig, WritesScaleAndHdrAfterRotationOnlyWhenSet) {
    // The same shape as in the test before, again ending with height so that the optional keys
    // come last.
    const std::string head =
        "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n"
        "\n[[monitors]]\ndeviceid = 'A\\B'\nsetonstart = 1\nsetonchange = 1\nwidth = 3840\n"
        "height = 2160\n";
    struct Case {
        std::optional<std::uint16_t> refresh, rotation, scale;
        std::optional<bool> hdr;
        std::string tail;
    };
    // hdr has three states in the file: 1, 0 and no line at all. The last two rows fix the order
    // of the keys, first with all four set and then with a gap where rotation is missing.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
        {std::nullopt, std::nullopt, 150, std::nullopt, "scale = 150\n"},
        {std::nullopt, std::nullopt, std::nullopt, true, "hdr = 1\n"},
        {std::nullopt, std::nullopt, std::nullopt, false, "hdr = 0\n"},
        {60, 0, 500, false, "refresh = 60\nrotation = 0\nscale = 500\nhdr = 0\n"},
        {144, std::nullopt, 100, true, "refresh = 144\nscale = 100\nhdr = 1\n"},
    };
    for (const auto& c : cases) {
        MonitorConfig monitor{"A\\B", 1, 1, 3840, 2160};
        monitor.refresh = c.refresh;
        monitor.rotation = c.rotation;
        monitor.scale = c.scale;
        monitor.hdr = c.hdr;
        const Config config = make(DEFAULTS, {monitor, {"C\\D", 0, 1, 7, 8}});
        // Follows the tail directly and begins with the empty line that separates two entries.
        const std::string last =
            "\n[[monitors]]\ndeviceid = 'C\\D'\nsetonstart = 0\nsetonchange = 1\nwidth = 7\nheight = 8\n";
        EXPECT_EQ(render_config(config).value(), head + c.tail + last) << c.tail;
        // Entries rendered on their own from index 0 must be the same bytes as in the whole file.
        // The head is cut at the line feed just before "[[", so the expected text begins with the
        // empty line and lacks the [config] part.
        EXPECT_EQ(render_monitor_entries(config.monitors, 0).value(), head.substr(head.find("\n[[")) + c.tail + last)
            << c.tail;
    }
}

// Layouts follow the monitors; a file without them ends with its last monitor (the tests above).
TEST(RenderConfig, WritesLayoutsAfterTheMonitorsByteForByte) {
    Config config = make(DEFAULTS, {{HOME, 1, 1, 2560, 1440}});
    // The second layout uses the ends of the coordinate range, an empty id and a flag of 2, all of
    // which are valid and have to be written as they are.
    config.layouts = {{1, 1, HOME, {{HOME, 0, 0}, {LAPTOP, -1920, 180}}}, {0, 2, "", {{"", 2147483647, -2147483648}}}};
    // A position that is on gets no enabled line, because that is what the reader assumes when the
    // key is missing.
    EXPECT_EQ(render_config(config).value(),
              "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n"
              "\n[[monitors]]\ndeviceid = '" +
                  HOME +
                  "'\nsetonstart = 1\nsetonchange = 1\nwidth = 2560\nheight = 1440\n"
                  "\n[[layouts]]\nsetonstart = 1\nsetonchange = 1\nprimary = '" +
                  HOME +
                  "'\n"
                  "\n[[layouts.positions]]\ndeviceid = '" +
                  HOME +
                  "'\nx = 0\ny = 0\n"
                  "\n[[layouts.positions]]\ndeviceid = '" +
                  LAPTOP +
                  "'\nx = -1920\ny = 180\n"
                  "\n[[layouts]]\nsetonstart = 0\nsetonchange = 2\nprimary = \"\"\n"
                  "\n[[layouts.positions]]\ndeviceid = \"\"\nx = 2147483647\ny = -2147483648\n");

    // The byte 0xFF cannot occur in UTF-8. It is put deep in the second layout, so the error has
    // to carry both indexes.
    config.layouts[1].positions[0].deviceid = "\xFF";
    EXPECT_EQ(render_config(config).error(), "layouts[1].positions[0].deviceid: kein gültiges UTF-8");

    // A name goes first; a monitor turned off says so, and stands nowhere unless the file put it
    // somewhere.
    LayoutConfig tv{1, 1, LAPTOP, {{HOME, 0, 0, false}, {LAPTOP, 0, 0}, {"X", -3, 0, false}}};
    tv.name = "Fernseher";
    // Replaces both layouts, and with them the broken id set above.
    config.layouts = {tv};
    // HOME is off at (0, 0) and gets the enabled line alone; X is off at (-3, 0) and gets its
    // coordinates too. Leaving out (0, 0) loses nothing, because the reader fills in the same
    // values for a monitor that is off.
    EXPECT_EQ(render_config(config).value(),
              "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n"
              "\n[[monitors]]\ndeviceid = '" +
                  HOME +
                  "'\nsetonstart = 1\nsetonchange = 1\nwidth = 2560\nheight = 1440\n"
                  "\n[[layouts]]\nname = \"Fernseher\"\nsetonstart = 1\nsetonchange = 1\nprimary = '" +
                  LAPTOP +
                  "'\n"
                  "\n[[layouts.positions]]\ndeviceid = '" +
                  HOME +
                  "'\nenabled = 0\n"
                  "\n[[layouts.positions]]\ndeviceid = '" +
                  LAPTOP +
                  "'\nx = 0\ny = 0\n"
                  "\n[[layouts.positions]]\ndeviceid = \"X\"\nenabled = 0\nx = -3\ny = 0\n");
    // 0xC3 opens a two-byte character whose second byte is missing here.
    config.layouts[0].name = "\xC3";
    EXPECT_EQ(render_config(config).error(), "layouts[0].name: kein gültiges UTF-8");
}

// Uses the mode as carrier, since it may hold any text. The form is chosen from the content alone,
// so the same text gives the same bytes each time.
TEST(RenderConfig, ChoosesTheStringFormByContent) {
    struct Case {
        std::string text;
        std::string written;
    };
    // A backslash asks for a literal string, in which ids stay readable. That form cannot escape
    // anything, so three quotes in a row, a quote at the end or a carriage return forces a basic
    // string. Texts with line feeds take the multi-line form, with a line feed after the opening
    // quotes that TOML drops again; a text that itself begins with a line feed therefore shows
    // two. In a multi-line basic string quotes, tabs and carriage returns are escaped, and line
    // feeds are kept.
    const Case cases[] = {
        // Literal strings: a backslash, nothing that needs an escape.
        {"DISPLAY\\ABC\\1", "'DISPLAY\\ABC\\1'"},
        {"A\\B\tC", "'A\\B\tC'"},  // a tab needs no escape
        {"A\\B'C", "'''A\\B'C'''"},
        {"''A\\B''C", "'''''A\\B''C'''"},
        {"A\\B\nC", "'''\nA\\B\nC'''"},
        {"\nA\\B'\n", "'''\n\nA\\B'\n'''"},
        // Basic strings: no backslash, or something a literal string cannot hold.
        {"extend", "\"extend\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"A\\B'''C", "\"A\\\\B'''C\""},
        {"A\\B'", "\"A\\\\B'\""},
        {"A\\B\rC", "\"A\\\\B\\rC\""},
        {"\\\x7F", "\"\\\\\\u007F\""},
        {std::string("\b\f\x01\x1F\x7F") + '\0', "\"\\b\\f\\u0001\\u001F\\u007F\\u0000\""},
        {"Gr\xC3\xB6\xC3\x9F"
         "e \xF0\x9F\x98\x80",
         "\"Gr\xC3\xB6\xC3\x9F"
         "e \xF0\x9F\x98\x80\""},
        {"line 1\nline 2", "\"\"\"\nline 1\nline 2\"\"\""},
        {"\"a\"\n\t\r\n\\", "\"\"\"\n\\\"a\\\"\n\\t\\r\n\\\\\"\"\""},
        // C1 controls, U+2028 and U+2029 end lines for some readers: escaped, so never literal.
        {"A\\B\xC2\x85", "\"A\\\\B\\u0085\""},
        {"\xC2\x80\xC2\x9F\xE2\x80\xA8\xE2\x80\xA9", "\"\\u0080\\u009F\\u2028\\u2029\""},
        {"a\nb\xE2\x80\xA8", "\"\"\"\na\nb\\u2028\"\"\""},
        // Their neighbours are text like any other.
        {"A\\B\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "'A\\B\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA'"},
    };
    for (const auto& c : cases) {
        // No monitors are given, so the mode is the one text in the output that changes.
        const Result<std::string> rendered = render_config(make({c.text, 1, 1}));
        ASSERT_TRUE(rendered.ok()) << rendered.error();
        // Everything around the string is fixed, which also shows that a multi-line value is
        // followed by the next key on a line of its own.
        EXPECT_EQ(rendered.value(),
                  "monitors = []\n\n[config]\nmode = " + c.written + "\nsetonstart = 1\nsetonchange = 1\n")
            << ::testing::PrintToString(c.text);
    }
}

// TOML files are UTF-8, and the reader refuses broken sequences. Writing such a text would leave a
// file that does not load again, so the writer gives an error and no text.
TEST(RenderConfig, RefusesTextThatIsNotUtf8) {
    const Result<std::string> mode = render_config(make({"\xFF", 1, 1}));
    ASSERT_FALSE(mode.ok());
    EXPECT_EQ(mode.error(), "config.mode: kein gültiges UTF-8");
    // The valid first entry does not help: the error counts from 0 and names the second.
    const Result<std::string> id = render_config(make(DEFAULTS, {{"A", 1, 1, 1, 1}, {"\xC3", 1, 1, 1, 1}}));
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), "monitors[1].deviceid: kein gültiges UTF-8");
}

// Each value the reader refuses, the writer refuses too, in the same words: the row's Config does
// not render, and the same values written into a file do not load, with the position added.
TEST(RenderConfig, RefusesWhatTheReaderRefusesInItsWords) {
    const std::string monitor = "[[monitors]]\ndeviceid = 'A'\nwidth = 1\nheight = 1\n";
    const std::string layout = "[[layouts]]\nprimary = 'A'\n";
    const std::string position_a = "\n[[layouts.positions]]\ndeviceid = 'A'\nx = 0\ny = 0\n";
    // One fault in two shapes, as a change to a Config and as a file.
    struct Case {
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*spoil)(Config& config);  // from a Config that renders
        std::string text;               // the same values as a file
        std::string error;
        std::string position;  // of the value in the text
    };
    // The changes count on the Config of the loop: one monitor A and one layout with A as its main
    // and only position. Reader and writer have to give the same message, and the reader adds the
    // position. Texts are given in full, so a row's two halves have to be kept in step by hand.
    const Case cases[] = {
        {[](Config& c) { c.monitors[0].refresh = 0; }, monitor + "refresh = 0\n",
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: 0", " (Zeile 5, Spalte 11)"},
        {[](Config& c) { c.monitors[0].refresh = 1001; }, monitor + "refresh = 1001\n",
         "monitors[0].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: 1001", " (Zeile 5, Spalte 11)"},
        {[](Config& c) { c.monitors[0].rotation = 45; }, monitor + "rotation = 45\n",
         "monitors[0].rotation: 0, 90, 180 oder 270 erwartet, gefunden: 45", " (Zeile 5, Spalte 12)"},
        {[](Config& c) { c.monitors[0].scale = 110; }, monitor + "scale = 110\n",
         "monitors[0].scale: 100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 450 oder 500 erwartet, gefunden: 110",
         " (Zeile 5, Spalte 9)"},
        {[](Config& c) { c.layouts[0].positions.clear(); }, monitor + layout + "positions = []\n",
         "layouts[0].positions: mindestens eine Position erwartet", " (Zeile 7, Spalte 13)"},
        {[](Config& c) { c.layouts[0].primary = "B"; }, monitor + "[[layouts]]\nprimary = 'B'\n" + position_a,
         "layouts[0].primary: keine der Positionen hat diese deviceid", " (Zeile 6, Spalte 11)"},
        {[](Config& c) {
             // "a" is the same monitor as "A", since ids are compared without regard to ASCII
             // letter case.
             c.layouts[0].positions.push_back({"a", 5, 5});
         },
         monitor + layout + position_a + "\n[[layouts.positions]]\ndeviceid = 'a'\nx = 5\ny = 5\n",
         "layouts[0].positions[1].deviceid: dieselbe deviceid wie positions[0]", " (Zeile 14, Spalte 12)"},
        {[](Config& c) { c.layouts[0].name = std::string(65, 'x'); },
         monitor + "[[layouts]]\nname = '" + std::string(65, 'x') + "'\nprimary = 'A'\n" + position_a,
         "layouts[0].name: Zeichenkette von 1 bis 64 Zeichen erwartet, gefunden: 65 Zeichen", " (Zeile 6, Spalte 8)"},
        {[](Config& c) { c.layouts[0].name = "TV\u2028"; },
         monitor + "[[layouts]]\nname = \"TV\\u2028\"\nprimary = 'A'\n" + position_a,
         "layouts[0].name: Steuerzeichen nicht erlaubt", " (Zeile 6, Spalte 8)"},
        {[](Config& c) {
             c.layouts[0].name = "TV";
             // The last value is the layout's name. "tv" clashes with "TV", as names are compared
             // like ids, and the error names the later layout.
             c.layouts.push_back({1, 1, "A", {{"A", 0, 0}}, "tv"});
         },
         monitor + "[[layouts]]\nname = 'TV'\nprimary = 'A'\n" + position_a +
             "\n[[layouts]]\nname = 'tv'\nprimary = 'A'\n" + position_a,
         "layouts[1].name: derselbe Name wie layouts[0]", " (Zeile 15, Spalte 8)"},
        {[](Config& c) { c.layouts[0].positions[0].enabled = false; },
         monitor + layout + "\n[[layouts.positions]]\ndeviceid = 'A'\nenabled = 0\n",
         "layouts[0].positions: mindestens eine eingeschaltete Position erwartet", " (Zeile 8, Spalte 1)"},
        {[](Config& c) {
             c.layouts[0].positions[0].enabled = false;
             // B is on, so the rule that at least one position is on holds, and the check of the
             // main monitor is the one that has to fail.
             c.layouts[0].positions.push_back({"B", 1, 0});
         },
         monitor + layout + "\n[[layouts.positions]]\ndeviceid = 'A'\nenabled = 0\n" +
             "\n[[layouts.positions]]\ndeviceid = 'B'\nx = 1\ny = 0\n",
         "layouts[0].primary: die Position mit dieser deviceid ist ausgeschaltet", " (Zeile 6, Spalte 11)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Built afresh for each row, so one fault cannot carry over to the next.
        Config config = make(DEFAULTS, {{"A", 1, 1, 1, 1}});
        config.layouts = {{1, 1, "A", {{"A", 0, 0}}}};
        // Proves that the Config renders before it is changed, so the error below can come only
        // from the change.
        ASSERT_TRUE(render_config(config).ok());
        c.spoil(config);
        const Result<std::string> rendered = render_config(config);
        // If the writer wrongly accepts the Config, the comparison fails and the message shows the
        // text it produced.
        EXPECT_EQ(rendered.ok() ? "rendered:\n" + rendered.value() : rendered.error(), c.error);
        const Result<Config> parsed = parse_config(c.text);
        // The same for the reader: "loaded" can match no expected error.
        EXPECT_EQ(parsed.ok() ? "loaded" : parsed.error(), c.error + c.position);
    }

    // New entries appended to a file are held to the same rules, counted as in the whole file.
    const std::vector<MonitorConfig> monitors = {{"A", 1, 1, 1, 1}, {"B", 1, 1, 1, 1, 0}};
    // Rendering starts at index 1, and the error still says monitors[1], the place in the whole
    // list. The rate of 0 is the sixth value of B.
    EXPECT_EQ(render_monitor_entries(monitors, 1).error(),
              "monitors[1].refresh: Ganzzahl von 1 bis 1000 erwartet, gefunden: 0");
}

// ---- Rendering then parsing gives the same Config --------------------------------------------

// Pieces that texts are built from: everything that decides a string form or needs an escape.
const std::vector<std::string> TEXT_PIECES = {
    "'",
    "''",
    "'''",
    "''''",
    "\"",
    "\"\"\"",
    "\\",
    "\\\\",
    "\n",
    "\r\n",
    "\r",
    "\t",
    std::string(1, '\0'),
    "\x01",
    "\x08",
    "\x0C",
    "\x1B",
    "\x1F",
    "\x7F",
    "a",
    "Z",
    "0",
    " ",
    "#",
    "[",
    "]",
    "=",
    ".",
    "{",
    ",",
    "DISPLAY\\ABC1234\\5&1A2B3C4D&0&UID4352",
    "\xC3\xA4",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xEF\xBB\xBF",
    "\xE2\x80\xA8",
    "\xC2\xA0",
    "\xF4\x8F\xBF\xBF",
    "\xC2\x85",
    "\xC2\x80",
    "\xC2\x9F",
    "\xE2\x80\xA9",
};

// Makes random Configs that the writer must accept. Values come from small helpers that lean
// towards the edges of their ranges, and the rules of the format, such as ids used once per
// layout, different layout names and a main monitor that is on, are built in while drawing. A rule
// added to the reader or writer has to be added here too, or the round trip fails for Configs that
// were not meant to be valid.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    // Draws the global values, then 0 to 4 monitors, then 0 to 2 layouts. Monitors and layouts are
    // drawn independently, so a layout may name ids without an entry, which the format allows.
    Config config() {
        Config config;
        // Values inside braces are evaluated from left to right, so the order of the draws is
        // fixed. In a plain function call it would be up to the compiler.
        config.config = {text(), flag(), flag()};
        const auto count = below(5);
        for (std::size_t i = 0; i < count; ++i) {
            // Two monitors may get the same id, which is valid here, unlike in a layout.
            MonitorConfig monitor{text(), flag(), flag(), pixels(), pixels()};
            if (below(2) == 0) {
                // below(1000) gives 0 to 999, so the rate covers 1 to 1000, the range the reader
                // takes.
                monitor.refresh = static_cast<std::uint16_t>(1 + below(1000));
            }
            if (below(2) == 0) {
                // Gives 0, 90, 180 or 270.
                monitor.rotation = static_cast<std::uint16_t>(90 * below(4));
            }
            if (below(2) == 0) {
                monitor.scale = SCALE_PERCENTS[below(SCALE_PERCENTS.size())];
            }
            if (below(2) == 0) {
                // The outer draw decides whether the key is there, this one whether it is 1 or 0,
                // so all three states occur.
                monitor.hdr = below(2) == 0;
            }
            config.monitors.push_back(std::move(monitor));
        }
        for (std::size_t i = below(3); i > 0; --i) {
            LayoutConfig layout{flag(), flag(), {}, {}};
            // One to three positions, since a layout without any is refused.
            for (std::size_t n = 1 + below(3); n > 0; --n) {
                std::string deviceid = text();
                // Draws again until no earlier position has this id. The comparison is the folding
                // one, because ids that differ only in letter case count as the same monitor.
                while (std::any_of(layout.positions.begin(), layout.positions.end(),
                                   [&](const LayoutPosition& p) { return same_device_id(p.deviceid, deviceid); })) {
                    deviceid = text();  // a layout places each monitor once
                }
                // A monitor turned off, now and then, placed or not.
                const bool off = below(4) == 0;
                // A monitor that is on is placed in any case. One that is off is placed half of
                // the time, and otherwise keeps (0, 0), which the writer leaves out and the reader
                // restores.
                const bool placed = !off || below(2) == 0;
                layout.positions.push_back(
                    LayoutPosition{std::move(deviceid), placed ? coordinate() : 0, placed ? coordinate() : 0, !off});
            }
            layout.positions[0].enabled = true;  // the main one, and so at least one, is on
            // Taken while the main monitor is still at index 0, where it was just switched on;
            // after the swap below it may be anywhere.
            layout.primary = layout.positions[0].deviceid;
            // Moves the main monitor to a random place, so the tests do not rest on it coming
            // first.
            std::swap(layout.positions[0], layout.positions[below(layout.positions.size())]);
            if (below(2) == 0) {
                // Only the layouts already stored are passed, because this one is added after its
                // name is chosen.
                layout.name = name(config.layouts);
            }
            config.layouts.push_back(std::move(layout));
        }
        return config;
    }

private:
    // A number from 0 to bound - 1. The bound must be at least 1: with 0 the subtraction would
    // wrap to the largest size_t.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    // Joins 0 to 9 pieces. Each piece is valid UTF-8 by itself, so the joined text is valid too,
    // while quotes, backslashes and line ends meet in new combinations.
    std::string text() {
        std::string text;
        for (std::size_t n = below(10); n > 0; --n) {
            text += TEXT_PIECES[below(TEXT_PIECES.size())];
        }
        return text;
    }

    // A quarter of the draws give 1 outright, since a uniform choice from 256 values would seldom
    // hit it; the rest cover 0 to 255.
    std::uint8_t flag() { return below(4) == 0 ? 1 : static_cast<std::uint8_t>(below(256)); }

    // A name the reader takes: 1 to 64 characters, none a control character, and none that an
    // earlier layout has.
    std::string name(const std::vector<LayoutConfig>& earlier) {
        // The longest pieces have 4 characters and at most 6 are joined, so a name has 24 at most,
        // well under 64. "TV" and "tv" are both here so that names can clash by letter case alone.
        static const std::vector<std::string> pieces = {
            "TV", "tv", "Büro", "'", "\"", "\\", " ", "\xF4\x8F\xBF\xBF", "\xC2\xA0", "'''", "x\\ny"};
        for (;;) {
            std::string text;
            for (std::size_t n = 1 + below(6); n > 0; --n) {
                text += pieces[below(pieces.size())];
            }
            // Tries again until no earlier layout has the name. Earlier layouts without a name are
            // passed over.
            if (std::none_of(earlier.begin(), earlier.end(), [&](const LayoutConfig& layout) {
                    return layout.name && same_device_id(*layout.name, text);
                })) {
                return text;
            }
        }
    }

    // A quarter of the draws each give 0 and the largest 32-bit value, the ends where reading or
    // writing would break first.
    std::uint32_t pixels() {
        switch (below(4)) {
            case 0:
                return 0;
            case 1:
                return 4294967295u;
            default:
                // Without arguments the distribution runs from 0 to the largest value of its type.
                return std::uniform_int_distribution<std::uint32_t>()(random_);
        }
    }

    // As with pixels, half of the draws are the two ends of the range; the others are positions
    // near those of real desktops.
    std::int32_t coordinate() {
        switch (below(4)) {
            case 0:
                return std::numeric_limits<std::int32_t>::min();
            case 1:
                return std::numeric_limits<std::int32_t>::max();
            default:
                return std::uniform_int_distribution<std::int32_t>(-8000, 8000)(random_);
        }
    }

    // The one state behind all draws. A draw that is added or moved changes every value drawn
    // after it, for the same seed.
    std::mt19937 random_;
};

// The form a rendered text took, by its opening delimiter.
std::string form_of(std::string_view value) {
    // Longer delimiters come first, because the shorter ones are prefixes of them: tested first, a
    // single quote would also match a text that opens with three.
    for (const char* opening : {"'''\n", "'''", "'", "\"\"\"\n", "\""}) {
        if (value.substr(0, std::string_view(opening).size()) == opening) {
            return opening;
        }
    }
    // Not a known opening: the first characters are returned, so they turn up in the set of forms
    // and fail its comparison visibly.
    return std::string(value.substr(0, 4));
}

// The table tests fix the texts one by one; this one looks for combinations they miss. For any
// Config the writer accepts here, the reader has to give back an equal one.
TEST(RenderConfig, ParsingTheRenderedTextGivesTheSameConfig) {
    // A fixed seed keeps the sequence the same from run to run, so a failure can be repeated.
    Generator generate(20250314);
    // Collects the string forms of the mode over all rounds, to show at the end that the generator
    // reached each of them.
    std::set<std::string> forms;
    for (int round = 0; round < 3000; ++round) {
        const Config config = generate.config();
        const Result<std::string> rendered = render_config(config);
        // The generator keeps to the rules of the format, so a refusal here is a failure and not a
        // case to skip.
        ASSERT_TRUE(rendered.ok()) << rendered.error();
        const Result<Config> parsed = parse_config(rendered.value());
        // Prints the rendered text along with the error, whose line and column refer to it.
        ASSERT_TRUE(parsed.ok()) << parsed.error() << "\n" << rendered.value();
        ASSERT_EQ(parsed.value(), config) << rendered.value();
        // No reader of the file meets a line end it would not expect.
        for (const char* line_end : {"\r", "\xC2\x85", "\xC2\x80", "\xC2\x9F", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
            // These characters are among the pieces of the generated texts, so they have to appear
            // in the output as escapes. The line feed is left out, as the writer uses it itself.
            ASSERT_EQ(rendered.value().find(line_end), std::string::npos) << rendered.value();
        }

        // A view into rendered, which lives until the end of the round.
        const std::string_view text = rendered.value();
        // The mode is written before any generated text, so the first "mode = " is the real key.
        // Adding 7, the length of that text, leads to the opening quote.
        forms.insert(form_of(text.substr(text.find("mode = ") + 7)));
    }
    // The generated texts reached every string form.
    EXPECT_EQ(forms, (std::set<std::string>{"'''\n", "'''", "'", "\"\"\"\n", "\""}));
}

}  // namespace
}  // namespace veyra
