#include "apply/layout_choice.hpp"

#include <gtest/gtest.h>

#include "apply/power_step.hpp"
#include "apply/wanted_state.hpp"

namespace veyra {
namespace {

const std::string A = "DISPLAY\\DEL40A3\\1";
const std::string B = "DISPLAY\\DEL40A3\\2";
const std::string TV = "DISPLAY\\SAM7101\\3";

LayoutConfig layout(std::optional<std::string> name, const std::string& primary, std::vector<LayoutPosition> positions,
                    std::uint8_t setonchange = 1) {
    LayoutConfig config{1, setonchange, primary, std::move(positions)};
    config.name = std::move(name);
    return config;
}

// At the desk A and B, the TV off; on the sofa the TV alone; an unnamed one of A and B with the TV
// unplugged; a presentation layout of the same three as the desk.
const std::vector<LayoutConfig> LAYOUTS = {
    layout("Schreibtisch", A, {{A, 0, 0}, {B, 1920, 0}, {TV, 0, 0, false}}),
    layout("TV", TV, {{A, 0, 0, false}, {B, 0, 0, false}, {TV, 0, 0}}, 0),
    layout(std::nullopt, B, {{A, 0, 0}, {B, 1920, 0}}),
    layout("Vortrag", B, {{B, 0, 0}, {TV, 1920, 0}, {A, 0, 0, false}}),
};

TEST(LayoutNames, AnUnnamedLayoutIsShownByItsNumberAndNamesCompareAsDeviceIds) {
    EXPECT_EQ(shown_layout_name(LAYOUTS, 0), "Schreibtisch");
    EXPECT_EQ(shown_layout_name(LAYOUTS, 2), "Anordnung 3");
    EXPECT_EQ(layout_named(LAYOUTS, "tv"), 1u);
    EXPECT_EQ(layout_named(LAYOUTS, "TV "), std::nullopt);
    // Only a layout's own name is a name; the menu finds the unnamed one by what it shows.
    EXPECT_EQ(layout_named(LAYOUTS, "Anordnung 3"), std::nullopt);
    EXPECT_EQ(layout_shown_as(LAYOUTS, "anordnung 3"), 2u);
    EXPECT_EQ(layout_shown_as(LAYOUTS, "Anordnung 2"), std::nullopt);
    EXPECT_TRUE(turns_a_monitor_off(LAYOUTS));
    EXPECT_FALSE(turns_a_monitor_off({LAYOUTS[2]}));
    EXPECT_EQ(fitting_layouts(LAYOUTS, {TV, "display\\del40a3\\1", B}), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(fitting_layouts(LAYOUTS, {}), std::vector<std::size_t>{});
}

TEST(LayoutInForce, TheChosenOneWhileItsSetIsConnectedElseTheFirstThatFits) {
    const std::vector<std::string> three = {A, B, TV};
    struct Case {
        const char* what;
        std::optional<LayoutChoice> choice;
        std::vector<std::string> connected;
        std::optional<std::size_t> in_force;
        bool kept;  // the choice is still there afterwards
    };
    const Case cases[] = {
        {"none chosen: the first that fits", std::nullopt, three, 0, false},
        {"chosen for these monitors", LayoutChoice{"TV", three}, three, 1, true},
        // The layout's own change turns monitors off, not away: the set stays, in any order or case.
        {"chosen, and the monitors it turned off are still connected",
         LayoutChoice{"tv", three},
         {TV, "display\\del40a3\\2", A},
         1,
         true},
        {"chosen, then the TV unplugged: the first of the new set, and the choice is gone",
         LayoutChoice{"TV", three},
         {A, B},
         2,
         false},
        {"chosen by the name the menu shows", LayoutChoice{"Anordnung 3", {A, B}}, {B, A}, 2, true},
        {"a choice whose layout the file no longer has", LayoutChoice{"Sofa", three}, three, 0, false},
        {"a choice that does not fit its own set", LayoutChoice{"Anordnung 3", three}, three, 0, false},
        {"no layout of the set", LayoutChoice{"TV", three}, {A}, std::nullopt, false},
        {"no monitor connected", std::nullopt, {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<LayoutChoice> choice = c.choice;
        EXPECT_EQ(layout_in_force(LAYOUTS, c.connected, choice), c.in_force);
        EXPECT_EQ(choice.has_value(), c.kept);
    }
    // Forgotten once its set was gone: the set coming back does not bring it back.
    std::optional<LayoutChoice> choice = LayoutChoice{"TV", three};
    EXPECT_EQ(layout_in_force(LAYOUTS, {A, B}, choice), 2u);
    EXPECT_EQ(layout_in_force(LAYOUTS, three, choice), 0u);
}

MonitorState on(const std::string& id) {
    return MonitorState{id, DisplayMode{1920, 1080}};
}

TEST(PowerChanges, TheMonitorsThePickedLayoutTurnsOnAndOff) {
    Config config;
    config.layouts = LAYOUTS;
    Config cloned = config;
    cloned.config.mode = "clone";
    // Windows names the monitors in upper case; the file here has the TV in lower case.
    const std::vector<std::string> connected = {A, B, "DISPLAY\\SAM7101\\3"};
    config.layouts[0].positions[2].deviceid = "display\\sam7101\\3";
    struct Case {
        const char* what;
        const Config& config;
        std::size_t layout;
        DisplayState active;
        ApplyTrigger trigger;
        std::vector<PowerChange> changes;
    };
    const Case cases[] = {
        {"already as the layout wants: nothing", config, 0, {{on(A), on(B)}}, ApplyTrigger::Start, {}},
        {"the TV on at the desk: turned off", config, 0, {{on(A), on(B), on(TV)}}, ApplyTrigger::Start, {{TV, false}}},
        {"the sofa: the desk monitors off and the TV on, in the layout's order",
         config,
         1,
         {{on(A), on(B)}},
         ApplyTrigger::Manual,
         {{A, false}, {B, false}, {TV, true}}},
        {"a trigger the layout's flags keep out", config, 1, {{on(A), on(B)}}, ApplyTrigger::Change, {}},
        {"mode clone", cloned, 1, {{on(A), on(B)}}, ApplyTrigger::Manual, {}},
        {"a desktop whose monitors share a source", config, 1, {{on(A), on(B)}, true}, ApplyTrigger::Manual, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayoutPick pick{c.layout, connected};
        EXPECT_EQ(power_changes(c.config, pick, c.active, c.trigger), c.changes);
    }
    EXPECT_TRUE(power_changes(config, LayoutPick{std::nullopt, connected}, {{on(A)}}, ApplyTrigger::Manual).empty());
}

TEST(PowerOutcome, ALinePerChangeThatTookAndTheFirstThatDidNotFailsTheStep) {
    const std::vector<PowerChange> sofa = {{A, false}, {B, false}, {TV, true}};
    struct Case {
        const char* what;
        Result<void> switched;
        std::vector<std::string> active_after;
        std::vector<std::string> lines;
        bool made;
    };
    const Case cases[] = {
        {"all taken",
         {},
         {TV},
         {"Monitor " + A + " ausgeschaltet", "Monitor " + B + " ausgeschaltet", "Monitor " + TV + " eingeschaltet"},
         true},
        {"refused",
         Error{"SetDisplayConfig (Monitore ein/aus) fehlgeschlagen: 87"},
         {A, B},
         {"Fehler beim Ein-/Ausschalten der Monitore: SetDisplayConfig (Monitore ein/aus) fehlgeschlagen: 87"},
         false},
        // Windows said yes: what the read-back shows is what is said.
        {"B still on, the TV still off",
         {},
         {B},
         {"Monitor " + A + " ausgeschaltet",
          "Fehler beim Ein-/Ausschalten der Monitore: " + B + " ist weiterhin eingeschaltet"},
         false},
        {"nothing taken",
         {},
         {A, B},
         {"Fehler beim Ein-/Ausschalten der Monitore: " + A + " ist weiterhin eingeschaltet"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PowerOutcome outcome = power_outcome(sofa, c.switched, c.active_after);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.made, c.made);
    }
    EXPECT_EQ(
        power_outcome({{TV, true}}, {}, {A}).lines,
        std::vector<std::string>{"Fehler beim Ein-/Ausschalten der Monitore: " + TV + " ist weiterhin ausgeschaltet"});
}

// The arrangement of the picked layout counts only the monitors that are on; without a layout for
// the connected monitors the line counts all of them; after a failed switch it is left alone.
TEST(WantedStateOfAPick, ThePickedLayoutWithoutItsMonitorsThatAreOff) {
    Config config{GlobalConfig{}, {{A, 1, 1, 1920, 1080}, {B, 1, 1, 1920, 1080}}};
    config.layouts = LAYOUTS;
    const DisplayState desk{{on(A), on(B)}};
    const std::vector<std::string> three = {A, B, TV};
    const LayoutTarget placed{A, {{A, 0, 0}, {B, 1920, 0}}};
    EXPECT_EQ(wanted_state(config, desk, ApplyTrigger::Start, LayoutPick{0, three}).layout, LayoutStep{placed});
    EXPECT_EQ(wanted_state(config, desk, ApplyTrigger::Start, LayoutPick{std::nullopt, {A, B, TV, "X"}}).layout,
              LayoutStep{NoLayoutFits{4}});
    const WantedState failed = wanted_state(config, desk, ApplyTrigger::Start, LayoutPick{0, three, false});
    EXPECT_EQ(failed.modes.size(), 2u);
    EXPECT_EQ(failed.layout, LayoutStep{});
}

}  // namespace
}  // namespace veyra
