/*
 * Checks how the displays as they run now are written into an existing configuration. A test
 * builds a Config and a DisplayState, lets take_current_displays change the Config in place, and
 * compares the result with the one expected. Sizes and modes go into the monitor entries, while
 * positions go into the layout that covers the same set of monitors, or into a new one. Flags and
 * values the current state does not know have to survive, so the starting entries carry flags and
 * rates that differ from those of a new entry.
 */
#include "apply/capture_rules.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

const std::string HOME = R"(DISPLAY\DEL40A3\5&1A2B3C&0&UID4353)";
const std::string LAPTOP = R"(DISPLAY\BOE0866\4&2D4E6F&0&UID265)";
const std::string PROJECTOR = R"(DISPLAY\EPS0001\1&2&0&UID7)";

// An optional value left out stands for a key that the entry does not have, which is different
// from a value of 0.
MonitorConfig entry(const std::string& id, std::uint8_t setonstart, std::uint8_t setonchange, std::uint32_t width,
                    std::uint32_t height, std::optional<std::uint16_t> refresh = std::nullopt,
                    std::optional<std::uint16_t> rotation = std::nullopt) {
    MonitorConfig monitor{id, setonstart, setonchange, width, height};
    monitor.refresh = refresh;
    monitor.rotation = rotation;
    return monitor;
}

Config config_of(GlobalConfig global, std::vector<MonitorConfig> monitors, std::vector<LayoutConfig> layouts = {}) {
    Config config{std::move(global), std::move(monitors)};
    config.layouts = std::move(layouts);
    return config;
}

// The state goes in by detected id, and ids are matched without regard to ASCII letter case. An
// existing entry keeps its two flags, a new one gets 1 and 1.
TEST(TakeCurrentDisplays, EachMonitorGetsWhatItRunsAtAndTheSetItsLayout) {
    struct Case {
        const char* name;
        Config before;
        DisplayState current;
        Config after;
    };
    // LAPTOP has a rate of 75 and HOME has none, so the case with unknown rates can show both a
    // value that is kept and a key that stays absent.
    const Config known = config_of({"clone", 0, 1}, {entry(HOME, 0, 2, 1024, 768), entry(LAPTOP, 1, 0, 800, 600, 75)});
    const LayoutConfig office{0, 1, LAPTOP, {{LAPTOP, 0, 0}, {PROJECTOR, 1920, 0}}};
    // The second case appends PROJECTOR behind the known entries and takes HOME, at (0, 0), as the
    // main monitor. In the third, the office layout is found although the projector's id comes in
    // lower case, and it is replaced in its place in the list. With one monitor on two paths, the
    // entry ends up with the size of the second path, 1280 x 720, while the layout holds the
    // position of the first. In the last, 1001 is above the largest rate a file may hold, 1000, so
    // no rate is stored.
    const Case cases[] = {
        {"a clone pair: sizes, rates and rotations taken, flags kept, extend becomes clone, no layout",
         config_of({"extend", 1, 1}, {entry(HOME, 0, 1, 1024, 768)}),
         {{{HOME, {1920, 1080, 60, 0}, 0, 0}, {PROJECTOR, {1920, 1080, 50, 0}, 0, 0}}, true},
         config_of({"clone", 1, 1}, {entry(HOME, 0, 1, 1920, 1080, 60, 0), entry(PROJECTOR, 1, 1, 1920, 1080, 50, 0)})},
        {"an extend trio, the main monitor in the middle and one turned: a new layout with its positions",
         known,
         {{{LAPTOP, {1920, 1200, 60, 0}, -1920, 180},
           {HOME, {2560, 1440, 144, 0}, 0, 0},
           {PROJECTOR, {1080, 1920, 60, 90}, 2560, -240}},
          false},
         config_of({"extend", 0, 1},
                   {entry(HOME, 0, 2, 2560, 1440, 144, 0), entry(LAPTOP, 1, 0, 1920, 1200, 60, 0),
                    entry(PROJECTOR, 1, 1, 1080, 1920, 60, 90)},
                   {{1, 1, HOME, {{LAPTOP, -1920, 180}, {HOME, 0, 0}, {PROJECTOR, 2560, -240}}}})},
        {"the layout of the same set is replaced, its flags kept; the other stays; ids as detected",
         config_of({"extend", 1, 1}, {}, {office, {1, 0, HOME, {{HOME, 0, 0}}}}),
         {{{"display\\eps0001\\1&2&0&uid7", {1280, 720, 60, 0}, 0, 0}, {LAPTOP, {1920, 1080, 60, 0}, -1920, 0}}, false},
         config_of(
             {"extend", 1, 1},
             {entry("display\\eps0001\\1&2&0&uid7", 1, 1, 1280, 720, 60, 0), entry(LAPTOP, 1, 1, 1920, 1080, 60, 0)},
             {{0, 1, "display\\eps0001\\1&2&0&uid7", {{"display\\eps0001\\1&2&0&uid7", 0, 0}, {LAPTOP, -1920, 0}}},
              {1, 0, HOME, {{HOME, 0, 0}}}})},
        {"a rate the path does not name or the file cannot hold, a rotation it does not name: kept as they were",
         known,
         {{{LAPTOP, {800, 600, std::nullopt, std::nullopt}, 0, 0}, {HOME, {1024, 768, 0, 0}, 1024, 0}}, false},
         config_of({"extend", 0, 1}, {entry(HOME, 0, 2, 1024, 768, std::nullopt, 0), entry(LAPTOP, 1, 0, 800, 600, 75)},
                   {{1, 1, LAPTOP, {{LAPTOP, 0, 0}, {HOME, 1024, 0}}}})},
        {"one monitor on two paths: one entry, and one position, the first",
         config_of({"extend", 1, 1}, {}),
         {{{LAPTOP, {1920, 1080, 60, 0}, 0, 0}, {"display\\boe0866\\4&2d4e6f&0&uid265", {1280, 720, 60, 0}, 1920, 0}},
          false},
         config_of({"extend", 1, 1}, {entry(LAPTOP, 1, 1, 1280, 720, 60, 0)}, {{1, 1, LAPTOP, {{LAPTOP, 0, 0}}}})},
        {"no monitor at all: nothing changes, clone stays", known, {{}, false}, known},
        {"no monitor at (0, 0): no main monitor to name, the layouts stay",
         config_of({"extend", 1, 1}, {}, {office}),
         {{{LAPTOP, {800, 600, 1001, 0}, 5, 5}}, false},
         config_of({"extend", 1, 1}, {entry(LAPTOP, 1, 1, 800, 600, std::nullopt, 0)}, {office})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = c.before;
        // The count returned is that of the monitors in the state, not of the entries written: the
        // monitor on two paths counts as 2 and leaves one entry.
        EXPECT_EQ(take_current_displays(config, c.current), c.current.monitors.size());
        EXPECT_EQ(config.config, c.after.config);
        EXPECT_EQ(config.monitors, c.after.monitors);
        EXPECT_EQ(config.layouts, c.after.layouts);
    }
}

// With monitors connected but off: they are taken with enabled = 0, into the layout in force for
// all the connected monitors, which keeps its name, flags and place.
TEST(TakeCurrentDisplays, MonitorsThatAreOffGoIntoTheLayoutInForce) {
    const std::string TV = R"(DISPLAY\SAM7101\5&1A2B3C&0&UID4354)";
    // desk and sofa cover the same three monitors and differ in which of them are on. A position
    // with false at the end belongs to a monitor that is off, and it still counts towards the set.
    LayoutConfig desk{0, 1, HOME, {{HOME, 0, 0}, {LAPTOP, -1920, 0}, {TV, 0, 0, false}}};
    desk.name = "Schreibtisch";
    LayoutConfig sofa{1, 0, TV, {{TV, 0, 0}, {HOME, 0, 0, false}, {LAPTOP, 0, 0, false}}};
    sofa.name = "TV";
    const LayoutConfig other{1, 1, HOME, {{HOME, 0, 0}}};
    const DisplayState working{{{HOME, {2560, 1440, 60, 0}, 0, 0}, {LAPTOP, {1920, 1080, 60, 0}, 2560, 0}}, false};
    // What both layouts should hold afterwards: the two running monitors where they stand, then TV
    // as off at (0, 0).
    const std::vector<LayoutPosition> taken = {{HOME, 0, 0}, {LAPTOP, 2560, 0}, {TV, 0, 0, false}};
    struct Case {
        const char* name;
        std::optional<LayoutChoice> choice;
        std::vector<LayoutConfig> before;
        std::vector<LayoutConfig> after;
    };
    LayoutConfig desk_taken = desk;
    desk_taken.positions = taken;
    LayoutConfig sofa_taken = sofa;
    // The old main monitor, TV, is off in the current state, so the main one has to become HOME,
    // which stands at (0, 0). The name and the flags 1 and 0 remain.
    sofa_taken.primary = HOME;
    sofa_taken.positions = taken;
    // other covers HOME alone, so it is passed over even when it comes first; if it is the only
    // layout, a new one is appended behind it.
    const Case cases[] = {
        {"the first layout of the three", std::nullopt, {other, desk, sofa}, {other, desk_taken, sofa}},
        {"the one chosen for them",
         LayoutChoice{"TV", {HOME, LAPTOP, TV}},
         {other, desk, sofa},
         {other, desk, sofa_taken}},
        {"a choice made for another set does not count", LayoutChoice{"TV", {TV}}, {sofa, desk}, {sofa_taken, desk}},
        {"none of the three: a new one without a name", std::nullopt, {other}, {other, {1, 1, HOME, taken}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = config_of({"extend", 1, 1}, {}, c.before);
        // TV is handed over as connected but off. It takes part in finding the layout but not in
        // the count, which stays at 2.
        EXPECT_EQ(take_current_displays(config, working, {TV}, c.choice), 2u);
        EXPECT_EQ(config.layouts, c.after);
        EXPECT_EQ(config.monitors.size(), 2u);  // a monitor that is off gets no entry
    }
}

// Scaling and HDR are taken where they are known, and where not, the entry keeps its key.
TEST(TakeCurrentDisplays, ScalingAndHdrAreTakenWhereKnownAndKeptWhereNot) {
    // Sets both values outright, so std::nullopt clears a key.
    const auto with = [](MonitorConfig monitor, std::optional<std::uint16_t> scale, std::optional<bool> hdr) {
        monitor.scale = scale;
        monitor.hdr = hdr;
        return monitor;
    };
    // The mode is the same for each monitor, so the entries below differ only in id, flags,
    // scaling and HDR.
    const auto running = [](const std::string& id, std::int32_t x, std::optional<std::uint16_t> scale,
                            std::optional<bool> hdr) {
        MonitorState monitor{id, {1920, 1080, 60, 0}, x, 0};
        monitor.scale = scale;
        monitor.hdr = hdr;
        return monitor;
    };
    Config config = config_of({"extend", 1, 1}, {with(entry(HOME, 0, 1, 1920, 1080), 150, true),
                                                 with(entry(LAPTOP, 1, 1, 1920, 1080), 125, false)});
    const DisplayState current{{running(HOME, 0, 200, false), running(LAPTOP, 1920, std::nullopt, std::nullopt),
                                running(PROJECTOR, 3840, 100, std::nullopt)},
                               false};
    // HOME goes from 150 and on to 200 and off. LAPTOP reports neither value and keeps 125 and
    // off. PROJECTOR is new, so its unknown HDR state leaves the key unset instead of writing 0.
    EXPECT_EQ(take_current_displays(config, current), 3u);
    EXPECT_EQ(config.monitors,
              (std::vector<MonitorConfig>{with(entry(HOME, 0, 1, 1920, 1080, 60, 0), 200, false),
                                          with(entry(LAPTOP, 1, 1, 1920, 1080, 60, 0), 125, false),
                                          with(entry(PROJECTOR, 1, 1, 1920, 1080, 60, 0), 100, std::nullopt)}));
}

}  // namespace
}  // namespace veyra
