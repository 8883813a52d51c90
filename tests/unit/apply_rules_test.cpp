#include "display/apply_rules.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

MonitorConfig entry(std::string id, std::uint32_t width) {
    return MonitorConfig{std::move(id), 1, 1, width, 1};
}

TEST(FindMonitorConfig, FoldsOnlyAsciiLettersAndTakesTheFirstMatch) {
    const std::vector<MonitorConfig> monitors = {
        entry(R"(DISPLAY\ABC1234\UID1)", 1),
        entry(R"(display\abc1234\uid1)", 2),  // shadowed by the first entry
        entry("\xC3\xA4\\X", 3),               // "ä\X"
        entry("", 4),
    };
    struct Case {
        std::string id;
        int width;  // 0: no match
    };
    const Case cases[] = {
        {R"(DISPLAY\ABC1234\UID1)", 1},
        {R"(Display\Abc1234\Uid1)", 1},
        {R"(DISPLAY\ABC1234\UID)", 0},    // shorter
        {R"(DISPLAY\ABC1234\UID1 )", 0},  // longer
        {"\xC3\xA4\\x", 3},               // ASCII letter folds, the UTF-8 bytes stay
        {"\xC3\x84\\X", 0},               // "Ä" is not folded onto "ä"
        {"", 4},
        {"@", 0},                         // '@' and '`' sit next to the letters but do not fold
    };
    for (const auto& c : cases) {
        const MonitorConfig* found = find_monitor_config(monitors, c.id);
        EXPECT_EQ(found == nullptr ? 0 : static_cast<int>(found->width), c.width) << c.id;
    }
    EXPECT_EQ(find_monitor_config({}, "x"), nullptr);
    EXPECT_EQ(find_monitor_config({entry("`", 1)}, "@"), nullptr);
}

TEST(TriggerAllows, OnlyOneMeansYesAndManualIgnoresTheFlags) {
    struct Case {
        ApplyTrigger trigger;
        std::uint8_t setonstart;
        std::uint8_t setonchange;
        bool allowed;
    };
    const Case cases[] = {
        {ApplyTrigger::Start, 1, 0, true},   {ApplyTrigger::Start, 0, 1, false},
        {ApplyTrigger::Start, 2, 1, false},  {ApplyTrigger::Start, 255, 1, false},
        {ApplyTrigger::Change, 0, 1, true},  {ApplyTrigger::Change, 1, 0, false},
        {ApplyTrigger::Change, 1, 2, false}, {ApplyTrigger::Manual, 0, 0, true},
        {ApplyTrigger::Manual, 7, 9, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trigger_allows(c.trigger, c.setonstart, c.setonchange), c.allowed)
            << trigger_display_text(c.trigger) << " " << int{c.setonstart} << " " << int{c.setonchange};
    }
}

TEST(TopologyFlags, CloneOnlyForTheExactLowerCaseWord) {
    EXPECT_EQ(topology_flags("clone"), 0x82u);
    for (const char* mode : {"extend", "", "Clone", "CLONE", " clone", "clone ", "clone\n", "klon"}) {
        EXPECT_EQ(topology_flags(mode), 0x84u) << '"' << mode << '"';
    }
}

TEST(TriggerDisplayText, NamesEachTriggerInGerman) {
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Start), "Start");
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Change), "\xC3\x84nderung");
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Manual), "manuell");
}

}  // namespace
}  // namespace veyra
