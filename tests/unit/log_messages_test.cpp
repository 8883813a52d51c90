#include "logging/log_messages.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veyra
