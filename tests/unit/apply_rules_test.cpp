/*
 * Table-driven checks of the rules that decide what is applied to the monitors. A monitor's id
 * leads to its configured entry, a trigger and two flags decide whether to act, and a layout
 * together with the detected sizes becomes a target with the main monitor at the origin. The
 * arrangement rule is tested on plain rectangles and again through the placing of a layout, which
 * reports the same overlap message. Messages are compared as whole strings, so a change to the
 * German wording has to be made here too.
 */
#include "apply/apply_rules.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// The width is the mark by which a test tells which entry was found; the flags and the height are
// fillers.
MonitorConfig entry(std::string id, std::uint32_t width) {
    return MonitorConfig{std::move(id), 1, 1, width, 1};
}

TEST(FindMonitorConfig, FoldsOnlyAsciiLettersAndTakesTheFirstMatch) {
    const std::vector<MonitorConfig> monitors = {
        entry(R"(DISPLAY\ABC1234\UID1)", 1),
        entry(R"(display\abc1234\uid1)", 2),  // shadowed by the first entry
        entry("\xC3\xA4\\X", 3),              // "ä\X"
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
        {"@", 0},  // '@' and '`' sit next to the letters but do not fold
    };
    for (const auto& c : cases) {
        const MonitorConfig* found = find_monitor_config(monitors, c.id);
        // No match is written as 0, so an entry in the list above must not have width 0.
        EXPECT_EQ(found == nullptr ? 0 : static_cast<int>(found->width), c.width) << c.id;
    }
    EXPECT_EQ(find_monitor_config({}, "x"), nullptr);
    // '@' is 0x40 and '`' is 0x60. They differ by 0x20, as a letter and its capital do, so folding
    // by that bit without first checking for a letter would match them.
    EXPECT_EQ(find_monitor_config({entry("`", 1)}, "@"), nullptr);
}

// Start goes by setonstart and Change by setonchange. Both have a row in which the other flag is 1
// and their own is not, so reading the wrong flag shows.
TEST(TriggerAllows, OnlyOneMeansYesAndManualIgnoresTheFlags) {
    struct Case {
        ApplyTrigger trigger;
        std::uint8_t setonstart;
        std::uint8_t setonchange;
        bool allowed;
    };
    const Case cases[] = {
        {ApplyTrigger::Start, 1, 0, true},    {ApplyTrigger::Start, 0, 1, false}, {ApplyTrigger::Start, 2, 1, false},
        {ApplyTrigger::Start, 255, 1, false}, {ApplyTrigger::Change, 0, 1, true}, {ApplyTrigger::Change, 1, 0, false},
        {ApplyTrigger::Change, 1, 2, false},  {ApplyTrigger::Manual, 0, 0, true}, {ApplyTrigger::Manual, 7, 9, true},
    };
    for (const auto& c : cases) {
        // The flags are widened to int because a std::uint8_t would be streamed as a character.
        EXPECT_EQ(trigger_allows(c.trigger, c.setonstart, c.setonchange), c.allowed)
            << trigger_display_text(c.trigger) << " " << int{c.setonstart} << " " << int{c.setonchange};
    }
}

// Four desktops of 1920 x 1080 unless a case says otherwise; ids A to D in the order given.
TEST(CheckArrangement, TakesDesktopsThatTouchAndNeitherOverlapNorLeaveAGap) {
    struct Case {
        const char* what;
        std::vector<DesktopRect> desktops;
        std::string error;  // empty: taken
    };
    const auto at = [](const char* id, std::int32_t x, std::int32_t y, std::uint32_t width = 1920,
                       std::uint32_t height = 1080) {
        return DesktopRect{id, x, y, width, height};
    };
    // At the ends of the coordinates, A starts at -2147483648 and is 4294967295 wide, so it ends
    // at 2147483647, just where B begins; B's own right edge lies beyond 32 bits. In the two
    // pairs, A meets B at y = 1080 and C meets D at 5000 + 1920 = 6920: each desktop has a
    // neighbour, yet the whole is not connected, which needs a check of its own.
    const Case cases[] = {
        {"no desktop, or one", {}, ""},
        {"one alone", {at("A", 500, 500)}, ""},
        {"side by side", {at("A", 0, 0), at("B", 1920, 0)}, ""},
        {"left of and lower than a larger one", {at("A", 0, 0, 2560, 1440), at("B", -1920, 180)}, ""},
        {"a corner in common", {at("A", 0, 0), at("B", 1920, 1080)}, ""},
        {"a row of three, reached through the middle", {at("A", 0, 0), at("B", 3840, 0), at("C", 1920, 0)}, ""},
        {"at the ends of the coordinates", {at("A", -2147483647 - 1, 0, 4294967295u), at("B", 2147483647, 0)}, ""},
        {"one pixel over", {at("A", 0, 0), at("B", 1919, 0)}, "A überlappt B"},
        {"on the same place", {at("A", 0, 0), at("B", 0, 0)}, "A überlappt B"},
        {"the first pair in order", {at("A", 0, 0), at("B", 3840, 0), at("C", 1000, 0, 3000)}, "A überlappt C"},
        {"an overlap is named before a gap", {at("A", 0, 0), at("B", 9000, 0), at("C", 0, 500)}, "A überlappt C"},
        {"one pixel apart", {at("A", 0, 0), at("B", 1921, 0)}, "A berührt keinen anderen Monitor"},
        {"beside, one pixel lower than the bottom edge",
         {at("A", 0, 0), at("B", 1920, 1081)},
         "A berührt keinen anderen Monitor"},
        {"the first alone in order",
         {at("A", 0, 0), at("B", 1920, 0), at("C", 0, 2000)},
         "C berührt keinen anderen Monitor"},
        {"two pairs apart",
         {at("A", 0, 0), at("B", 0, 1080), at("C", 5000, 0), at("D", 6920, 0)},
         "zwischen A und C liegt eine Lücke"},
    };
    for (const Case& c : cases) {
        const Result<void> checked = check_arrangement(c.desktops);
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.error) << c.what;
    }
}

// Making B the origin shifts both monitors by -1920: A goes from (0, 180) to (-1920, 180), and at
// width 1920 its right edge meets B at 0. At width 2000 that edge is at 80, inside B.
TEST(PlaceLayout, MovesThePrimaryToTheOriginAndChecksTheDesktopsAtTheirSizes) {
    // B is main; A stands left of it and lower, written as the user might (not moved to (0, 0)).
    const LayoutConfig layout{1, 1, "B", {{"b", 1920, 0}, {"A", 0, 180}}};
    const Result<LayoutTarget> placed = place_layout(layout, {{"a", 1920, 1080}, {"B", 2560, 1440}});
    ASSERT_TRUE(placed.ok()) << placed.error();
    // Ids as detected, in the order of the active monitors.
    EXPECT_EQ(placed.value(), (LayoutTarget{"B", {{"a", -1920, 180}, {"B", 0, 0}}}));

    // A wider A reaches into B; the pair is named in the layout's order, ids as detected.
    const Result<LayoutTarget> wide = place_layout(layout, {{"a", 2000, 1080}, {"B", 2560, 1440}});
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.error(), "B überlappt a");

    // Moving B from -2147483648 to 0 would put A at 4294967295, which a 32-bit coordinate cannot
    // hold. The result has to be an error, not a wrapped position.
    const LayoutConfig apart{1, 1, "B", {{"B", -2147483647 - 1, 0}, {"A", 2147483647, 0}}};
    const Result<LayoutTarget> out = place_layout(apart, {{"A", 1, 1}, {"B", 1, 1}});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "Position von A liegt außerhalb des Koordinatenbereichs");
}

TEST(TopologyFlags, CloneOnlyForTheExactLowerCaseWord) {
    EXPECT_EQ(topology_flags("clone"), TOPOLOGY_CLONE_FLAGS);
    // Near misses in case or spacing fall back to extend, as an empty or unknown mode does.
    for (const char* mode : {"extend", "", "Clone", "CLONE", " clone", "clone ", "clone\n", "klon"}) {
        EXPECT_EQ(topology_flags(mode), TOPOLOGY_EXTEND_FLAGS) << '"' << mode << '"';
    }
}

TEST(TriggerDisplayText, NamesEachTriggerInGerman) {
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Start), "Start");
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Change), "\xC3\x84nderung");
    EXPECT_STREQ(trigger_display_text(ApplyTrigger::Manual), "manuell");
}

}  // namespace
}  // namespace veyra
