/*
 * Checks that to_upper_full turns UTF-8 text into its full Unicode upper case, where one character
 * may become several. The mapping depends neither on language nor on neighbouring characters, and
 * the results are compared byte by byte.
 */
#include "display/unicode_upper.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

TEST(ToUpperFull, MapsEveryCharacterToItsFullUpperCase) {
    struct Case {
        const char* what;
        std::string text;
        std::string upper;
    };
    // Input length says nothing certain about output length: U+0250 grows from two bytes to three,
    // U+0390 from two to six, while dotless i and long s shrink from four to two. A Turkish or
    // Lithuanian rule would change the dot in the i, U+0307 row. Literals are split where the next
    // letter is a hex digit.
    const Case cases[] = {
        {"ASCII letters only", "display\\abc1234\\5&1a2b&uid4352 {x}", "DISPLAY\\ABC1234\\5&1A2B&UID4352 {X}"},
        {"empty text", "", ""},
        {"simple mapping of UnicodeData", "\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\x84\xC3\x96\xC3\x9C"},  // äöü
        {"sharp s lengthens to SS",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"one ligature becomes three letters", "\xEF\xAC\x83", "FFI"},           // U+FB03
        {"three code points from one", "\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"},  // U+0390
        {"apostrophe n", "\xC5\x89",
         "\xCA\xBC"
         "N"},                                                                   // U+0149
        {"more bytes than the input", "\xC9\x90", "\xE2\xB1\xAF"},               // U+0250
        {"fewer bytes than the input", "\xC4\xB1\xC5\xBF", "IS"},                // dotless i, long s
        {"a title-case letter", "\xC7\x85", "\xC7\x84"},                         // U+01C5
        {"ypogegrammeni becomes iota", "\xE1\xBE\x80", "\xE1\xBC\x88\xCE\x99"},  // U+1F80
        {"four-byte UTF-8", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},             // Deseret
        {"final sigma without its condition", "\xCF\x82", "\xCE\xA3"},
        {"no Turkish or Lithuanian rule", "i\xCC\x87", "I\xCC\x87"},  // i, U+0307
        {"capitals, digits, CJK and U+FFFD stay",
         "\xE1\xBA\x9E"
         "9\xE4\xB8\xAD\xEF\xBF\xBD",
         "\xE1\xBA\x9E"
         "9\xE4\xB8\xAD\xEF\xBF\xBD"},
        {"invalid UTF-8 becomes U+FFFD", "a\xFF", "A\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_upper_full(c.text), c.upper) << c.what;
    }
}

}  // namespace
}  // namespace veyra
