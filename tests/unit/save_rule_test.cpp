#include "config/save_rule.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

const FileSight MISSING{FileState::Missing, {}};
const FileSight UNREADABLE{FileState::Unreadable, {}};
const FileSight LOADED = {FileState::Bytes, sha256("[config]\nmode = \"clone\"\n")};
const FileSight OTHER = {FileState::Bytes, sha256("[config]\nmode = \"extend\"\n")};
const FileSight EMPTY = {FileState::Bytes, sha256("")};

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

}  // namespace
}  // namespace veyra
