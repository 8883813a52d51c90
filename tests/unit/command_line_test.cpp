/*
 * Checks how the program's arguments choose its run mode. The first table feeds near misses of the
 * flags, which have to be passed over as if they were not there. The second combines the exact
 * flags to fix their order of precedence, and asks for the chosen mode whether it runs as the
 * instance. The modes for quitting and for autostart do not, and neither does the conflict of the
 * two autostart flags.
 */
#include "main/command_line.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// Joins the arguments for a failure message, with a space before each, so that a stray space
// inside an argument shows up as a doubled or trailing one.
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
    // A wrong case, another prefix, an attached value or a space at either end makes an argument
    // no flag. The result is then Tray, unless another argument matches exactly. An empty list,
    // without even the program name, is Tray as well.
    const Case cases[] = {
        {{u"veyra.exe"}, RunMode::Tray},
        {{}, RunMode::Tray},
        {{u"veyra.exe", u"x", u"--apply-now", u"y"}, RunMode::ApplyNow},
        {{u"--apply-now"}, RunMode::ApplyNow},  // even in the program's own position
        {{u"--quit"}, RunMode::Quit},
        {{u"--autostart-off"}, RunMode::AutostartOff},
        {{u"veyra.exe", u"--APPLY-NOW"}, RunMode::Tray},
        {{u"veyra.exe", u"--apply-now=1"}, RunMode::Tray},
        {{u"veyra.exe", u"-apply-now"}, RunMode::Tray},
        {{u"veyra.exe", u" --apply-now"}, RunMode::Tray},
        {{u"veyra.exe", u"/apply-now"}, RunMode::Tray},
        {{u"veyra.exe", u"--Save-Current"}, RunMode::Tray},
        {{u"veyra.exe", u"--save-current=1"}, RunMode::Tray},
        {{u"veyra.exe", u"--save-current "}, RunMode::Tray},
        {{u"veyra.exe", u"--QUIT"}, RunMode::Tray},
        {{u"veyra.exe", u"/quit"}, RunMode::Tray},
        {{u"veyra.exe", u"--quit=1"}, RunMode::Tray},
        {{u"veyra.exe", u"--autostart"}, RunMode::Tray},
        {{u"veyra.exe", u"--autostart-on=1"}, RunMode::Tray},
        {{u"veyra.exe", u"--Autostart-Off"}, RunMode::Tray},
        {{u"veyra.exe", u"--autostart-on "}, RunMode::Tray},
        // A near miss of one flag leaves the others as they are.
        {{u"veyra.exe", u"--SAVE-CURRENT", u"--apply-now"}, RunMode::ApplyNow},
        {{u"veyra.exe", u"--AUTOSTART-OFF", u"--autostart-on"}, RunMode::AutostartOn},
        {{u"veyra.exe", u"--Quit", u"--save-current"}, RunMode::SaveCurrent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_mode(c.arguments), c.mode) << shown(c.arguments);
    }
}

// Every flag alone and in combination: the autostart flags win over every other (both together
// over everything), "--quit" over the rest, "--save-current" over "--apply-now". Only the modes
// of the tray and the two one-shot jobs run as the instance.
TEST(RunMode, TheFlagThatWinsAndWhetherItRunsAsTheInstance) {
    // Short names keep the table of combinations readable; the order of flags in a row is the
    // order on the command line.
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
    // Several sets appear in both orders, such as a with s and on with off, because precedence
    // must not depend on which flag comes first. The same autostart flag given twice is no
    // conflict.
    const Case cases[] = {
        {{}, RunMode::Tray, true},
        {{a}, RunMode::ApplyNow, true},
        {{s}, RunMode::SaveCurrent, true},
        {{q}, RunMode::Quit, false},
        {{on}, RunMode::AutostartOn, false},
        {{off}, RunMode::AutostartOff, false},
        {{a, s}, RunMode::SaveCurrent, true},
        {{s, a}, RunMode::SaveCurrent, true},
        {{a, q}, RunMode::Quit, false},
        {{q, s}, RunMode::Quit, false},
        {{a, on}, RunMode::AutostartOn, false},
        {{s, on}, RunMode::AutostartOn, false},
        {{on, q}, RunMode::AutostartOn, false},
        {{a, off}, RunMode::AutostartOff, false},
        {{off, s}, RunMode::AutostartOff, false},
        {{q, off}, RunMode::AutostartOff, false},
        {{on, off}, RunMode::AutostartConflict, false},
        {{off, on}, RunMode::AutostartConflict, false},
        {{on, on}, RunMode::AutostartOn, false},
        {{a, s, q}, RunMode::Quit, false},
        {{q, a, on}, RunMode::AutostartOn, false},
        {{s, off, q}, RunMode::AutostartOff, false},
        {{a, on, s, off}, RunMode::AutostartConflict, false},
        {{q, off, a, s, on}, RunMode::AutostartConflict, false},
    };
    for (const auto& c : cases) {
        // The program name goes first, as on a real command line, so the flags start at index 1.
        std::vector<std::u16string> arguments = {u"veyra.exe"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const RunMode mode = run_mode(arguments);
        EXPECT_EQ(mode, c.mode) << shown(arguments);
        // Asked of the mode that run_mode returned, not of the one expected, so a wrong mode can
        // fail both checks.
        EXPECT_EQ(runs_as_instance(mode), c.instance) << shown(arguments);
    }
}

}  // namespace
}  // namespace veyra
