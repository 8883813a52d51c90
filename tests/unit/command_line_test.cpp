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
// over everything), "--quit" over the rest, then "--layout", "--save-current" over "--apply-now".
// Only the modes of the tray, the two one-shot jobs and a named layout run as the instance.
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
        {{u"--layout", u"TV"}, RunMode::layout, true},
        {{u"--layout"}, RunMode::layout_unnamed, false},
        {{s, u"--layout", u"TV", a}, RunMode::layout, true},
        {{a, u"--layout"}, RunMode::layout_unnamed, false},
        {{u"--layout", u"TV", q}, RunMode::quit, false},
        {{on, u"--layout", u"TV"}, RunMode::autostart_on, false},
        {{u"--layout", off}, RunMode::layout, true},  // the name "--autostart-off"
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

// The argument after the first "--layout" is its name, and counts as no flag.
TEST(CommandLine, TheArgumentAfterLayoutIsItsName) {
    struct Case {
        std::vector<std::u16string> arguments;
        RunMode mode;
        std::u16string name;
    };
    const Case cases[] = {
        {{u"veyra.exe", u"--layout", u"TV"}, RunMode::layout, u"TV"},
        {{u"veyra.exe", u"--layout", u"Büro & TV", u"x"}, RunMode::layout, u"Büro & TV"},
        {{u"veyra.exe", u"--layout", u"--apply-now"}, RunMode::layout, u"--apply-now"},
        {{u"veyra.exe", u"--layout", u"--quit"}, RunMode::layout, u"--quit"},
        {{u"veyra.exe", u"--layout", u"A", u"--layout", u"B"}, RunMode::layout, u"A"},
        {{u"veyra.exe", u"--layout", u""}, RunMode::layout_unnamed, u""},
        {{u"veyra.exe", u"--layout"}, RunMode::layout_unnamed, u""},
        {{u"veyra.exe", u"--LAYOUT", u"TV"}, RunMode::tray, u""},
        {{u"veyra.exe", u"--layout=TV"}, RunMode::tray, u""},
        {{u"veyra.exe", u"--quit", u"--layout", u"TV"}, RunMode::quit, u""},
    };
    for (const Case& c : cases) {
        const CommandLine command = parse_command_line(c.arguments);
        EXPECT_EQ(command.mode, c.mode) << shown(c.arguments);
        EXPECT_EQ(command.layout_name, c.name) << shown(c.arguments);
    }
}

}  // namespace
}  // namespace veyra
