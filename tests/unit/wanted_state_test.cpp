/*
 * Runs the decisions that come before any display call: which modes, layout step and per-monitor
 * settings follow from a configuration, the detected monitors and a trigger, when the topology is
 * switched and with which flags, and which entries a merge appends. Small builders make the
 * monitors, entries and expected modes. The table tests feed each row to the function under test
 * and compare the result with the value in the row. Modes and settings are compared directly, the
 * layout step through a text form. Expected modes and settings stand in the order of the detected
 * paths, not in that of the configuration's entries.
 */
#include "apply/wanted_state.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// Monitors as detected: their ids and current sizes.
MonitorState monitor(const std::string& id, std::uint32_t width = 1920, std::uint32_t height = 1080) {
    return MonitorState{id, DisplayMode{width, height}};
}

// The fixed 1 is setonstart, so ApplyTrigger::Start lets every entry built here through; the last
// argument decides about ApplyTrigger::Change alone.
MonitorConfig entry(const std::string& id, std::uint32_t width, std::uint32_t height, std::uint8_t setonchange = 1) {
    return MonitorConfig{id, 1, setonchange, width, height};
}

WantedMode mode(const std::string& id, std::uint32_t width, std::uint32_t height) {
    return WantedMode{id, DisplayMode{width, height}};
}

// With the active monitors as the connected ones and no layout chosen: the first layout of their set.
WantedState wanted_state(const Config& config, const DisplayState& active, ApplyTrigger trigger) {
    // Gets one id per path, so a monitor on two paths is handed to pick_layout twice.
    std::vector<std::string> connected;
    for (const MonitorState& monitor : active.monitors) {
        connected.push_back(monitor.deviceid);
    }
    std::optional<LayoutChoice> none;
    // The qualified name reaches the function of four parameters in veyra; the helper around it
    // sits in the unnamed namespace and takes three.
    return veyra::wanted_state(config, active, trigger, pick_layout(config, connected, none));
}

// Gives each alternative of the variant its own text, so two steps are equal when their texts are.
// The main monitor and all positions go in: the expected step for the fitting pair reads "set,
// main B: A -1920,180 B 0,0".
std::string describe(const LayoutStep& step) {
    if (const LayoutTarget* target = std::get_if<LayoutTarget>(&step)) {
        std::string text = "set, main " + target->primary + ":";
        for (const LayoutPosition& position : target->positions) {
            text += " " + position.deviceid + " " + std::to_string(position.x) + "," + std::to_string(position.y);
        }
        return text;
    }
    if (const LayoutRefused* refused = std::get_if<LayoutRefused>(&step)) {
        return "refused: " + refused->why;
    }
    if (const NoLayoutFits* none = std::get_if<NoLayoutFits>(&step)) {
        return "none for " + std::to_string(none->monitors);
    }
    // Rows that leave the layout out compare against a default-made step, which holds the
    // variant's first alternative.
    return "nothing";
}

TEST(WantedState, FromTheConfigurationTheMonitorsAsReadAndTheTrigger) {
    struct Case {
        const char* what;
        Config config;
        DisplayState active;
        ApplyTrigger trigger;
        WantedState wanted;
    };
    // B is the main monitor and stands right of A, a little higher; the layout's ids are in lower
    // case, the detected ones in upper case.
    const LayoutConfig side_by_side{1, 1, "b", {{"a", 0, 180}, {"b", 1920, 0}}};
    // A covers x 0 to 1920 and y 180 to 1260, B begins at x 1920 and covers y 0 to 1440, so they
    // share an edge without overlapping.
    const Config both{GlobalConfig{}, {entry("A", 1920, 1080), entry("B", 2560, 1440)}, {side_by_side}};
    Config gap = both;
    // One pixel to the right: A ends at 1920, B begins at 1921, and the two no longer touch.
    gap.layouts[0].positions[1].x = 1921;
    Config overlap = both;
    // B now begins inside A, whose width reaches to 1920.
    overlap.layouts[0].positions[1].x = 1000;
    Config clone_mode = both;
    clone_mode.config.mode = "clone";
    Config layout_on_start_only = both;
    layout_on_start_only.layouts[0].setonchange = 0;
    Config a_not_on_change = both;
    // Tells the two sizes apart: at the entry's 2560 A would reach past B's left edge at 1920, at
    // its current 1920 it fits. Under Change the entry is closed, so the layout must pass.
    a_not_on_change.monitors[0] = entry("A", 2560, 1440, 0);
    Config keyed{GlobalConfig{}, {entry("A", 1080, 1920)}};
    keyed.monitors[0].refresh = 144;
    keyed.monitors[0].rotation = 90;
    const DisplayState pair{{monitor("A"), monitor("B")}};
    // The main monitor's position is subtracted from both: B goes from (1920, 0) to (0, 0), A from
    // (0, 180) to (-1920, 180).
    const LayoutTarget placed{"B", {{"A", -1920, 180}, {"B", 0, 0}}};
    Config settings{GlobalConfig{}, {entry("a", 800, 600, 0), entry("B", 800, 600), entry("C", 800, 600)}};
    settings.monitors[0].scale = 150;
    settings.monitors[0].hdr = true;
    settings.monitors[1].hdr = false;
    settings.monitors[2].scale = 125;
    // The paths run C, A, B, A while the entries run a, B, C, which shows whose order the result
    // takes.
    const DisplayState three{{monitor("C"), monitor("A"), monitor("B"), monitor("A")}};

    // In the row without an entry for A, its current width of 2000 passes B's left edge at 1920,
    // hence the overlap. Three connected monitors do not match the layout of two, hence
    // NoLayoutFits with 3.
    const Case cases[] = {
        {"a layout for the set: moved so that the main monitor stands at (0, 0), ids as detected",
         both,
         pair,
         ApplyTrigger::Start,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}, placed}},
        {"a clone pair under mode extend: the modes, and no layout without a line",
         both,
         DisplayState{{monitor("A"), monitor("B")}, true},
         ApplyTrigger::Start,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}}},
        {"mode clone: no layout",
         clone_mode,
         pair,
         ApplyTrigger::Manual,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}}},
        {"a gap at the sizes the monitors will run at",
         gap,
         pair,
         ApplyTrigger::Start,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}, LayoutRefused{"A berührt keinen anderen Monitor"}}},
        {"an overlap, the pair in the layout's order",
         overlap,
         pair,
         ApplyTrigger::Start,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}, LayoutRefused{"A überlappt B"}}},
        {"a monitor with no entry: no mode, and the layout checked at its current size",
         Config{GlobalConfig{}, {entry("B", 2560, 1440)}, {side_by_side}},
         DisplayState{{monitor("A", 2000), monitor("B")}},
         ApplyTrigger::Start,
         {{mode("B", 2560, 1440)}, LayoutRefused{"A überlappt B"}}},
        {"an entry that keeps the trigger out: checked at the current size, which fits",
         a_not_on_change,
         pair,
         ApplyTrigger::Change,
         {{mode("B", 2560, 1440)}, placed}},
        {"the layout's flags keep the trigger out",
         layout_on_start_only,
         pair,
         ApplyTrigger::Change,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}}},
        {"no layout of this set",
         both,
         DisplayState{{monitor("A"), monitor("B"), monitor("C")}},
         ApplyTrigger::Start,
         {{mode("A", 1920, 1080), mode("B", 2560, 1440)}, NoLayoutFits{3}}},
        {"one monitor on two paths: its mode twice",
         Config{GlobalConfig{}, {entry("a", 800, 600)}},
         DisplayState{{monitor("A"), monitor("A")}},
         ApplyTrigger::Start,
         {{mode("A", 800, 600), mode("A", 800, 600)}}},
        {"refresh and rotation as the entry sets them",
         keyed,
         DisplayState{{monitor("A")}},
         ApplyTrigger::Start,
         {{WantedMode{"A", DisplayMode{1080, 1920, 144, 90}}}}},
        {"no monitor: no mode, and no layout of an empty set",
         both,
         DisplayState{},
         ApplyTrigger::Start,
         {{}, NoLayoutFits{0}}},
        {"scale and hdr where the entry has them, in path order, a monitor on two paths once",
         settings,
         three,
         ApplyTrigger::Start,
         {{mode("C", 800, 600), mode("A", 800, 600), mode("B", 800, 600), mode("A", 800, 600)},
          {},
          {{"C", 125, std::nullopt}, {"A", 150, true}, {"B", std::nullopt, false}}}},
        {"an entry that keeps the trigger out keeps its settings out too",
         settings,
         three,
         ApplyTrigger::Change,
         {{mode("C", 800, 600), mode("B", 800, 600)}, {}, {{"C", 125, std::nullopt}, {"B", std::nullopt, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WantedState wanted = wanted_state(c.config, c.active, c.trigger);
        EXPECT_EQ(wanted.modes, c.wanted.modes);
        EXPECT_EQ(describe(wanted.layout), describe(c.wanted.layout));
        EXPECT_EQ(wanted.settings, c.wanted.settings);
    }
}

TEST(TopologyStep, TheGlobalFlagsLetTheTriggerThroughAndTheExactWordCloneSwitchesToClone) {
    struct Case {
        GlobalConfig global;
        ApplyTrigger trigger;
        std::optional<TopologyStep> step;
    };
    // Only the flag of the running trigger counts, and it must be exactly 1: the 2 in the third
    // row keeps Change out. Manual passes with both flags at 0.
    const Case cases[] = {
        {{"clone", 1, 0}, ApplyTrigger::Start, TopologyStep{"clone", TOPOLOGY_CLONE_FLAGS}},
        {{"clone", 0, 1}, ApplyTrigger::Start, std::nullopt},
        {{"extend", 1, 2}, ApplyTrigger::Change, std::nullopt},
        {{"Clone", 0, 0}, ApplyTrigger::Manual, TopologyStep{"Clone", TOPOLOGY_EXTEND_FLAGS}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(topology_step(c.global, c.trigger), c.step) << c.global.mode;
    }
}

TEST(MergeNewMonitors, AppendsEachUnknownMonitorOnceAndChangesNoStoredEntry) {
    Config config{GlobalConfig{}, {entry("display\\a", 800, 600, 0)}};
    // "DISPLAY\A" matches the stored "display\a", so its 1920x1080 does not replace 800x600. B
    // comes twice but is appended once, and C is taken although its size is 0x0.
    const std::vector<MonitorConfig> appended =
        merge_new_monitors(config, {monitor("DISPLAY\\A"), monitor("B", 1280, 1024), monitor("C", 0, 0), monitor("B")});
    const std::vector<MonitorConfig> expected = {{"B", 1, 1, 1280, 1024}, {"C", 1, 1, 0, 0}};
    EXPECT_EQ(appended, expected);
    EXPECT_EQ(config.monitors,
              (std::vector<MonitorConfig>{entry("display\\a", 800, 600, 0), expected[0], expected[1]}));
}

}  // namespace
}  // namespace veyra
