#include "main/command_line.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

std::string shown(const std::vector<std::u16string>& arguments) {
    std::string text;
    for (const std::u16string& argument : arguments) {
        text += ' ';
        for (const char16_t unit : argument) {
            text += static_cast<char>(unit);  // the cases are ASCII
        }
    }
    return text;
}

TEST(RunMode, CountsOnlyTheExactWholeFlagAnywhere) {
    struct Case {
        std::vector<std::u16string> arguments;
        RunMode mode;
    };
    const Case cases[] = {
        {{u"veyra.exe"}, RunMode::tray},
        {{}, RunMode::tray},
        {{u"veyra.exe", u"x", u"--apply-now", u"y"}, RunMode::apply_now},
        {{u"--apply-now"}, RunMode::apply_now},  // even in the program's own position
        {{u"--quit"}, RunMode::quit},
        {{u"--autostart-off"}, RunMode::autostart_off},
        {{u"veyra.exe", u"--APPLY-NOW"}, RunMode::tray},
        {{u"veyra.exe", u"--apply-now=1"}, RunMode::tray},
        {{u"veyra.exe", u"-apply-now"}, RunMode::tray},
        {{u"veyra.exe", u" --apply-now"}, RunMode::tray},
        {{u"veyra.exe", u"/apply-now"}, RunMode::tray},
        {{u"veyra.exe", u"--Save-Current"}, RunMode::tray},
        {{u"veyra.exe", u"--save-current=1"}, RunMode::tray},
        {{u"veyra.exe", u"--save-current "}, RunMode::tray},
        {{u"veyra.exe", u"--QUIT"}, RunMode::tray},
        {{u"veyra.exe", u"/quit"}, RunMode::tray},
        {{u"veyra.exe", u"--quit=1"}, RunMode::tray},
        {{u"veyra.exe", u"--autostart"}, RunMode::tray},
        {{u"veyra.exe", u"--autostart-on=1"}, RunMode::tray},
        {{u"veyra.exe", u"--Autostart-Off"}, RunMode::tray},
        {{u"veyra.exe", u"--autostart-on "}, RunMode::tray},
        // A near miss of one flag leaves the others as they are.
        {{u"veyra.exe", u"--SAVE-CURRENT", u"--apply-now"}, RunMode::apply_now},
        {{u"veyra.exe", u"--AUTOSTART-OFF", u"--autostart-on"}, RunMode::autostart_on},
        {{u"veyra.exe", u"--Quit", u"--save-current"}, RunMode::save_current},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_mode(c.arguments), c.mode) << shown(c.arguments);
    }
}

// Every flag alone and in combination: the autostart flags win over every other (both together
// over everything), "--quit" over the rest, "--save-current" over "--apply-now". Only the modes
// of the tray and the two one-shot jobs run as the instance.
TEST(RunMode, TheFlagThatWinsAndWhetherItRunsAsTheInstance) {
    const std::u16string a = u"--apply-now";
    const std::u16string s = u"--save-current";
    const std::u16string q = u"--quit";
    const std::u16string on = u"--autostart-on";
    const std::u16string off = u"--autostart-off";
    struct Case {
        std::vector<std::u16string> flags;
        RunMode mode;
        bool instance;
    };
    const Case cases[] = {
        {{}, RunMode::tray, true},
        {{a}, RunMode::apply_now, true},
        {{s}, RunMode::save_current, true},
        {{q}, RunMode::quit, false},
        {{on}, RunMode::autostart_on, false},
        {{off}, RunMode::autostart_off, false},
        {{a, s}, RunMode::save_current, true},
        {{s, a}, RunMode::save_current, true},
        {{a, q}, RunMode::quit, false},
        {{q, s}, RunMode::quit, false},
        {{a, on}, RunMode::autostart_on, false},
        {{s, on}, RunMode::autostart_on, false},
        {{on, q}, RunMode::autostart_on, false},
        {{a, off}, RunMode::autostart_off, false},
        {{off, s}, RunMode::autostart_off, false},
        {{q, off}, RunMode::autostart_off, false},
        {{on, off}, RunMode::autostart_conflict, false},
        {{off, on}, RunMode::autostart_conflict, false},
        {{on, on}, RunMode::autostart_on, false},
        {{a, s, q}, RunMode::quit, false},
        {{q, a, on}, RunMode::autostart_on, false},
        {{s, off, q}, RunMode::autostart_off, false},
        {{a, on, s, off}, RunMode::autostart_conflict, false},
        {{q, off, a, s, on}, RunMode::autostart_conflict, false},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> arguments = {u"veyra.exe"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const RunMode mode = run_mode(arguments);
        EXPECT_EQ(mode, c.mode) << shown(arguments);
        EXPECT_EQ(runs_as_instance(mode), c.instance) << shown(arguments);
    }
}

}  // namespace
}  // namespace veyra
