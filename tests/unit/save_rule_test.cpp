#include "config/save_rule.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

const FileSight MISSING{FileState::Missing, {}};
const FileSight UNREADABLE{FileState::Unreadable, {}};
const FileSight LOADED = {FileState::Bytes, "[config]\nmode = \"clone\"\n"};
const FileSight OTHER = {FileState::Bytes, "[config]\nmode = \"extend\"\n"};
const FileSight EMPTY = {FileState::Bytes, ""};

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
    return "?";
}

TEST(SaveStep, CopiesEveryBytesVeyraDidNotLoadOrWriteBeforeReplacingThem) {
    struct Case {
        const char* what;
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
    const std::string one_rendered =
        "[config]\nmode = \"clone\"\nsetonstart = 1\nsetonchange = 1\n\n[[monitors]]\ndeviceid = 'A\\1'\n"
        "setonstart = 1\nsetonchange = 1\nwidth = 800\nheight = 600\n";
    const std::string broken = "[config\n";
    struct Case {
        const char* what;
        std::string later;
        std::string earlier;
        bool expected;
    };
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

}  // namespace
}  // namespace veyra
