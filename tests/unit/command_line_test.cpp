#include "main/command_line.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

TEST(RunMode, CountsOnlyTheExactWholeFlagAnywhereAndSaveCurrentWins) {
    struct Case {
        std::vector<std::u16string> arguments;
        RunMode mode;
    };
    const Case cases[] = {
        {{u"veyra.exe"}, RunMode::tray},
        {{}, RunMode::tray},
        {{u"veyra.exe", u"--apply-now"}, RunMode::apply_now},
        {{u"veyra.exe", u"x", u"--apply-now", u"y"}, RunMode::apply_now},
        {{u"--apply-now"}, RunMode::apply_now},  // even in the program's own position
        {{u"veyra.exe", u"--APPLY-NOW"}, RunMode::tray},
        {{u"veyra.exe", u"--apply-now=1"}, RunMode::tray},
        {{u"veyra.exe", u"-apply-now"}, RunMode::tray},
        {{u"veyra.exe", u" --apply-now"}, RunMode::tray},
        {{u"veyra.exe", u"/apply-now"}, RunMode::tray},
        {{u"veyra.exe", u"--save-current"}, RunMode::save_current},
        {{u"--save-current"}, RunMode::save_current},
        {{u"veyra.exe", u"--Save-Current"}, RunMode::tray},
        {{u"veyra.exe", u"--save-current=1"}, RunMode::tray},
        {{u"veyra.exe", u"--save-current "}, RunMode::tray},
        {{u"veyra.exe", u"--apply-now", u"--save-current"}, RunMode::save_current},
        {{u"veyra.exe", u"--save-current", u"--apply-now"}, RunMode::save_current},
        {{u"veyra.exe", u"--SAVE-CURRENT", u"--apply-now"}, RunMode::apply_now},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::u16string& argument : c.arguments) {
            shown += ' ';
            for (const char16_t unit : argument) {
                shown += static_cast<char>(unit);  // the cases are ASCII
            }
        }
        EXPECT_EQ(run_mode(c.arguments), c.mode) << shown;
    }
}

}  // namespace
}  // namespace veyra
