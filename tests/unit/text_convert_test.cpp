/*
 * Checks the conversion between UTF-8 text and UTF-16 units in both directions, and the decimal
 * text of integers. Broken input is never refused: each direction puts U+FFFD in its place and
 * goes on. text_to_wide ends its result with a zero unit and wide_to_text stops at the first one,
 * so the output of one can be passed whole to the other.
 */
#include "common/text_convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace veyra {
namespace {

// The units in an array of exactly their own size, so the sanitizers see any read past it.
std::string convert_exact(const std::u16string& units) {
    // A u16string keeps a zero behind its last unit, so a read one too far in its own buffer would
    // go unnoticed. This array has no such zero.
    const auto array = std::make_unique<char16_t[]>(units.size());
    std::copy(units.begin(), units.end(), array.get());
    return wide_to_text(array.get(), units.size());
}

TEST(TextToWide, EncodesUtf16AndAppendsExactlyOneZeroUnit) {
    struct Case {
        const char* what;
        std::string text;
        std::u16string units;  // without the terminating 0
    };
    // The number of replacements is part of the rule. C0 AF gives two, as C0 starts no valid
    // sequence and AF is then a lone continuation byte, while ED A0 80 and F4 90 80 80 give one
    // each. "\xE2\x82" is kept apart from "A" because A is a hex digit and would join the escape.
    const Case cases[] = {
        {"empty text", "", u""},
        {"ASCII", "\\\\.\\DISPLAY1", u"\\\\.\\DISPLAY1"},
        {"two-byte UTF-8", "J\xC3\xB6rg", u"J\u00F6rg"},
        {"three-byte UTF-8", "\xE2\x82\xAC", u"\u20AC"},
        {"above U+FFFF becomes a surrogate pair", "\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},
        {"the largest scalar value", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a sequence cut short by the end", "a\xE2\x82", u"a\uFFFD"},
        {"a sequence cut short by a new character",
         "\xE2\x82"
         "A",
         u"\uFFFD"
         "A"},
        {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> expected(c.units.begin(), c.units.end());
        // The vectors are compared with their lengths, so a missing zero fails as well as a second
        // one.
        expected.push_back(0);
        EXPECT_EQ(text_to_wide(c.text), expected) << c.what;
    }
}

TEST(WideToText, TakesTheUnitsBeforeTheFirstZeroOrAllOfThemAndReplacesUnpairedSurrogates) {
    struct Case {
        const char* what;
        std::u16string array;  // the whole fixed array, capacity = its size
        std::string text;
    };
    // Arrays with a zero inside are built with an explicit length, since the plain literal
    // constructor would stop there. A high surrogate does not pair across a zero, and of two in a
    // row only the second joins the low one.
    const Case cases[] = {
        {"no units at all", u"", ""},
        {"only a zero", std::u16string(1, 0), ""},
        {"stops at the first zero", std::u16string(u"AB\0CD", 5), "AB"},
        {"uses every unit when none is zero", u"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY1"},
        {"BMP characters", u"\u00DF\u20AC", "\xC3\x9F\xE2\x82\xAC"},
        {"a surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"a lone high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"a lone low surrogate", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"two high surrogates, then a low one", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"low before high", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a high surrogate before the zero", std::u16string(u"\xD83D\0\xDE00", 3), "\xEF\xBF\xBD"},
        {"a pair cut by the end of the array", u"x\xD83D", "x\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_exact(c.array), c.text) << c.what;
    }
}

TEST(WideToText, ReadsNoFurtherThanTheCapacity) {
    const char16_t units[] = {u'A', u'B', 0xD83D, 0xDE00};
    EXPECT_EQ(wide_to_text(units, 3), "AB\xEF\xBF\xBD");  // the pair's low half lies outside
    EXPECT_EQ(wide_to_text(units, 0), "");
}

TEST(TextConversion, ValidTextSurvivesTheRoundTrip) {
    const std::string text = "DISPLAY\\STRASSE\\\xC3\x84\xE2\x82\xAC\xF0\x90\x90\x80";
    const std::vector<char16_t> wide = text_to_wide(text);
    // wide.size() counts the terminating zero too, which must not appear in the text.
    EXPECT_EQ(wide_to_text(wide.data(), wide.size()), text);
}

// The text std::to_string gives, for each integer type the log and the error texts print.
TEST(DecimalText, WritesWhatToStringWrites) {
    EXPECT_EQ(decimal_text(0), std::to_string(0));
    EXPECT_EQ(decimal_text(std::int32_t{-1920}), std::to_string(-1920));
    // The magnitude of this value does not fit into the signed type, so simply negating it would
    // overflow.
    EXPECT_EQ(decimal_text(std::numeric_limits<std::int64_t>::min()),
              std::to_string(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(decimal_text(std::numeric_limits<std::uint64_t>::max()),
              std::to_string(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(decimal_text(std::uint16_t{144}), std::to_string(144));
    EXPECT_EQ(decimal_text(-2147483647L - 1), std::to_string(-2147483647L - 1));
}

}  // namespace
}  // namespace veyra
