#include "main/command_line.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

TEST(ApplyNowFlag, CountsOnlyTheExactWholeArgumentAnywhere) {
    struct Case {
        std::vector<std::u16string> arguments;
        bool one_shot;
    };
    const Case cases[] = {
        {{u"veyra.exe"}, false},
        {{u"veyra.exe", u"--apply-now"}, true},
        {{u"veyra.exe", u"x", u"--apply-now", u"y"}, true},
        {{u"--apply-now"}, true},  // even in the program's own position
        {{u"veyra.exe", u"--APPLY-NOW"}, false},
        {{u"veyra.exe", u"--apply-now=1"}, false},
        {{u"veyra.exe", u"-apply-now"}, false},
        {{u"veyra.exe", u" --apply-now"}, false},
        {{u"veyra.exe", u"/apply-now"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_apply_now_flag(c.arguments), c.one_shot) << ::testing::PrintToString(c.arguments.size());
    }
}

}  // namespace
}  // namespace veyra
