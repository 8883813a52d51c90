/*
 * Pins two decisions that protect a user's config file when veyra saves. The first picks the step
 * before a write from three things: what was last seen of the file, what stands there now, and
 * whether that loads. The second tells whether a later text still holds all that an earlier one
 * held, so that a file moved aside has lost nothing. Both work on states and texts passed in, so
 * no file is touched here.
 */
#include "config/save_rule.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "config/config_format.hpp"

namespace veyra {
namespace {

// Without bytes to compare, the state alone has to decide.
const FileSight MISSING{FileState::Missing, {}};
const FileSight UNREADABLE{FileState::Unreadable, {}};
// These two differ only in the mode, so that a comparison of the bytes tells them apart.
const FileSight LOADED = {FileState::Bytes, "[config]\nmode = \"clone\"\n"};
const FileSight OTHER = {FileState::Bytes, "[config]\nmode = \"extend\"\n"};
// An empty file is one that was read and had no bytes, which is not the same as a missing one.
const FileSight EMPTY = {FileState::Bytes, ""};

// Turns a step into text, so that a failed comparison prints words instead of a bare number.
const char* name(SaveStep step) {
    switch (step) {
        case SaveStep::Write:
            return "write";
        case SaveStep::KeepAsBroken:
            return "keep as broken";
        case SaveStep::KeepAsExternal:
            return "keep as external";
        case SaveStep::LeaveAlone:
            return "leave alone";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// The state now decides first: a missing file leaves nothing to lose, so veyra writes, and an
// unreadable one is left alone. Bytes that do not load are kept as broken, even if they are the
// same as at the load. Bytes that load are overwritten only if they equal those last seen;
// otherwise they are kept as external.
TEST(SaveStep, CopiesEveryBytesVeyraDidNotLoadOrWriteBeforeReplacingThem) {
    struct Case {
        const char* what;
        // Empty if the file was never looked at in this run; its bytes then count as unknown, even
        // if they load.
        std::optional<FileSight> seen;
        FileSight now;
        bool now_loads;
        SaveStep expected;
    };
    const Case cases[] = {
        {"no file then or now", MISSING, MISSING, false, SaveStep::Write},
        {"unchanged since the load", LOADED, LOADED, true, SaveStep::Write},
        {"unchanged since veyra wrote it", OTHER, OTHER, true, SaveStep::Write},
        {"an empty file, still empty", EMPTY, EMPTY, true, SaveStep::Write},
        {"deleted since the load", LOADED, MISSING, false, SaveStep::Write},
        {"unreadable at load, gone now", UNREADABLE, MISSING, false, SaveStep::Write},
        {"edited since the load", LOADED, OTHER, true, SaveStep::KeepAsExternal},
        {"missing at load, written since", MISSING, LOADED, true, SaveStep::KeepAsExternal},
        {"empty at load, written since", EMPTY, LOADED, true, SaveStep::KeepAsExternal},
        {"locked at load, valid now", UNREADABLE, LOADED, true, SaveStep::KeepAsExternal},
        {"never looked at in this run", std::nullopt, LOADED, true, SaveStep::KeepAsExternal},
        {"the same broken bytes as at load", LOADED, LOADED, false, SaveStep::KeepAsBroken},
        {"broken since the load", LOADED, OTHER, false, SaveStep::KeepAsBroken},
        {"missing at load, broken now", MISSING, OTHER, false, SaveStep::KeepAsBroken},
        {"locked at load, broken now", UNREADABLE, OTHER, false, SaveStep::KeepAsBroken},
        {"unreadable now", LOADED, UNREADABLE, false, SaveStep::LeaveAlone},
        {"unreadable then and now", UNREADABLE, UNREADABLE, false, SaveStep::LeaveAlone},
        {"never looked at, unreadable now", std::nullopt, UNREADABLE, false, SaveStep::LeaveAlone},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(name(save_step(c.seen, c.now, c.now_loads)), name(c.expected)) << c.what;
    }
}

// What a file that a save moved aside held, against what stands in config.toml now.
TEST(HoldsAllOf, TheSameBytesWithOthersAfterThemOrVeyrasOwnRenderWithEntriesAdded) {
    using namespace std::string_literals;
    const std::string clone = "[config]\nmode = \"clone\"\n";
    const std::string a = "\n[[monitors]]\ndeviceid = 'A\\1'\nwidth = 800\nheight = 600\n";
    const std::string b = "\n[[monitors]]\ndeviceid = 'B\\2'\nwidth = 1024\nheight = 768\n";
    const std::string one = clone + a;
    // Says the same as the text above, but with the default keys written out, as veyra renders it.
    // The two differ in bytes, which lets the cases tell a comparison of texts from one of
    // configurations.
    const std::string one_rendered =
        "[config]\nmode = \"clone\"\nsetonstart = 1\nsetonchange = 1\n\n[[monitors]]\ndeviceid = 'A\\1'\n"
        "setonstart = 1\nsetonchange = 1\nwidth = 800\nheight = 600\n";
    // The section header is never closed, so this text does not load and can only be compared by
    // its bytes.
    const std::string broken = "[config\n";
    struct Case {
        const char* what;
        std::string later;
        std::string earlier;
        bool expected;
    };
    // Two ways lead to true: the earlier bytes are the beginning of the later ones, or the earlier
    // text is exactly veyra's render and its entries still come first. A hand-written text has
    // only the first way, as a new render drops its comments and layout. The row cut short loses
    // "0" and the line end, so the height reads 60 instead of 600: still a valid text, but another
    // value.
    const Case cases[] = {
        {"the same bytes", one, one, true},
        {"the same broken bytes", broken, broken, true},
        {"the same bytes, not UTF-8", "\xFF\xFE[\0"s, "\xFF\xFE[\0"s, true},
        {"a hand-written text with an entry appended", "# mine\r\n" + one + b, "# mine\r\n" + one, true},
        {"veyra's own render, then rendered anew with an entry", one + b, one_rendered, true},
        {"an empty file, then the default section and an entry", b, "", true},
        {"a hand-written text rendered anew: its comment and layout gone", one_rendered, "# mine\r\n" + one, false},
        {"a hand-written text rendered anew with an entry", one_rendered + b, one, false},
        {"an entry fewer", one, one + b, false},
        {"an entry added in front", clone + b + a, one_rendered, false},
        {"a stored size changed", clone + "\n[[monitors]]\ndeviceid = 'A\\1'\nwidth = 800\nheight = 601\n",
         one_rendered, false},
        {"the global section changed", "[config]\nmode = \"extend\"\n" + a, one_rendered, false},
        {"a file that does not load, replaced by one that does", one, broken, false},
        {"now cut short in the middle of a value", one.substr(0, one.size() - 2), one, false},
        {"bytes that are not UTF-8 before", one, "[config]\nmode = \"\xC0\xAF\"\n", false},
        {"bytes that are not UTF-8 now", "[config]\nmode = \"\xC0\xAF\"\n", one, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds_all_of(c.later, c.earlier), c.expected) << c.what;
    }
}

// Each key veyra knows, changed once: a file that held the configuration before the change is
// not held by one that holds it after, however the rest stands. Only entries added after the
// monitors are.
TEST(HoldsAllOf, SeesAChangeOfAnyKey) {
    // The first monitor has a refresh and a rotation, the second has neither, so the cases can
    // change an optional key, take one out and set one that was absent.
    const Config base{{"extend", 1, 1},
                      {{"DISPLAY\\A\\1", 1, 1, 1920, 1080, 60, 0}, {"DISPLAY\\B\\2", 1, 1, 1280, 1024}},
                      {{1, 1, "DISPLAY\\A\\1", {{"DISPLAY\\A\\1", 0, 0}, {"DISPLAY\\B\\2", 1920, 0}}}}};
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        bool held;
    };
    // Absent and zero are different values: a rotation of 0 set on the second monitor, which had
    // none, counts as a change.
    const Case cases[] = {
        {"nothing", [](Config&) {}, true},
        {"a monitor added",
         [](Config& c) {
             // Goes behind the two known monitors, which stay the unchanged beginning of the list.
             c.monitors.push_back({"DISPLAY\\C\\3", 1, 1, 800, 600});
         },
         true},
        {"mode", [](Config& c) { c.config.mode = "clone"; }, false},
        {"setonstart", [](Config& c) { c.config.setonstart = 0; }, false},
        {"setonchange", [](Config& c) { c.config.setonchange = 2; }, false},
        {"a monitor's deviceid", [](Config& c) { c.monitors[1].deviceid = "DISPLAY\\C\\3"; }, false},
        {"a monitor's setonstart", [](Config& c) { c.monitors[0].setonstart = 0; }, false},
        {"a monitor's setonchange", [](Config& c) { c.monitors[1].setonchange = 0; }, false},
        {"a monitor's width", [](Config& c) { c.monitors[0].width = 2560; }, false},
        {"a monitor's height", [](Config& c) { c.monitors[1].height = 720; }, false},
        {"a monitor's refresh", [](Config& c) { c.monitors[0].refresh = 144; }, false},
        {"a refresh set", [](Config& c) { c.monitors[1].refresh = 60; }, false},
        {"a refresh taken out", [](Config& c) { c.monitors[0].refresh.reset(); }, false},
        {"a monitor's rotation", [](Config& c) { c.monitors[0].rotation = 90; }, false},
        {"a rotation set", [](Config& c) { c.monitors[1].rotation = 0; }, false},
        {"a monitor removed", [](Config& c) { c.monitors.pop_back(); }, false},
        {"a layout's setonstart", [](Config& c) { c.layouts[0].setonstart = 0; }, false},
        {"a layout's setonchange", [](Config& c) { c.layouts[0].setonchange = 0; }, false},
        {"a layout's primary", [](Config& c) { c.layouts[0].primary = "DISPLAY\\B\\2"; }, false},
        {"a position's deviceid", [](Config& c) { c.layouts[0].positions[1].deviceid = "DISPLAY\\C\\3"; }, false},
        {"a position's x", [](Config& c) { c.layouts[0].positions[1].x = -1280; }, false},
        {"a position's y", [](Config& c) { c.layouts[0].positions[1].y = 56; }, false},
        // In front: the bytes of the file before are then no beginning of the file after.
        {"a position added",
         [](Config& c) {
             c.layouts[0].positions.insert(c.layouts[0].positions.begin(), {"DISPLAY\\C\\3", 0, -900});
         },
         false},
        {"a layout added",
         [](Config& c) {
             // Put in front for the same reason as the position above.
             c.layouts.insert(c.layouts.begin(), {1, 1, "DISPLAY\\A\\1", {{"DISPLAY\\A\\1", 0, 0}}});
         },
         false},
        {"the layout taken out", [](Config& c) { c.layouts.clear(); }, false},
    };
    // This is veyra's own render, so a case is not decided by the bytes alone: the configurations
    // are compared too.
    const std::string before = render_config(base).value();
    for (const auto& c : cases) {
        // A fresh copy for each case, so that the changes do not add up.
        Config after = base;
        c.change(after);
        EXPECT_EQ(holds_all_of(render_config(after).value(), before), c.held) << c.what;
    }
}

}  // namespace
}  // namespace veyra
