// Layouts that turn monitors on and off, on the scripted display: which monitors the apply
// pipeline turns on and off, the call that does it, what it then sets, and what it logs.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apply/apply_win.hpp"
#include "log_capture.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

using tests::device_path;
using tests::DisplayCall;
using tests::DisplayFunction;
using tests::gdi_name;
using tests::ScriptedDisplayApi;

// The same n goes into device_path and gdi_name, so one number stands for one monitor in these
// tests. The display counts from 0, so monitor n has index n - 1 there.
std::string id(int n) {
    return tests::device_id(n);
}

// Monitors 1 and 2 stand on the desk, 3 is the TV.
LayoutConfig named(const std::string& name, LayoutConfig layout) {
    // The brace lists below give only the leading members, so the name is set afterwards on the
    // by-value copy.
    layout.name = name;
    return layout;
}
// The fourth value of a position says whether the monitor is on, and leaving it out means on.
// Monitor 2 starts at x = 1920, where the 1920 wide monitor 1 ends. The TV is listed although it
// is off: a layout that turns a monitor off is matched against the connected monitors, not just
// those that are on.
const LayoutConfig DESK = named("Schreibtisch", {1, 1, id(1), {{id(1), 0, 0}, {id(2), 1920, 0}, {id(3), 0, 0, false}}});
const LayoutConfig SOFA = named("TV", {1, 1, id(3), {{id(1), 0, 0, false}, {id(2), 0, 0, false}, {id(3), 0, 0}}});

std::vector<DisplayCall> topology_requests(const ScriptedDisplayApi& display) {
    std::vector<DisplayCall> requests;
    for (const DisplayCall& call : display.calls_to(DisplayFunction::SetDisplayConfig)) {
        // SetDisplayConfig also switches the mode ('extend', 'clone') and sets sizes and
        // positions, and those calls do not carry this flag. Without the filter, a run that turns
        // nothing on or off would count requests too.
        if ((call.flags & SDC_TOPOLOGY_SUPPLIED) != 0) {
            requests.push_back(call);
        }
    }
    return requests;
}

std::string set_line(int n, const char* mode) {
    return "Auflösung für " + id(n) + " auf " + mode + " gesetzt";
}

// The lines a manual run in mode 'extend' logs before it deals with layouts. after_start replaces
// the second one by its index, so the order here matters.
const std::vector<std::string> START = {"Wende Konfiguration an (Auslöser: manuell)", "2 aktive Monitor(e) erkannt",
                                        "Topologie 'extend' erfolgreich gesetzt"};

std::vector<std::string> after_start(std::vector<std::string> lines, const char* detected = "2") {
    std::vector<std::string> all = START;
    // The count is that of the monitors that are on when the run begins, before the layout changes
    // anything. With the TV on it is "3", even if the layout then turns the TV off.
    all[1] = std::string(detected) + " aktive Monitor(e) erkannt";
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// One run's whole surroundings: captured log, scratch directory, scripted display and stored
// configuration. The log is declared first, so it is set up before the other members and destroyed
// after them. The tests build a new Rig for each run so that no state carries over.
struct Rig {
    tests::LogCapture log;
    tests::TempDir dir;
    ScriptedDisplayApi display;
    StoredConfig stored;
    std::vector<unsigned> sleeps;

    // Monitors 1 and 2 on at 1920 x 1080; the TV on at 3840 x 2160, or connected and off, or
    // unplugged. Each has an entry of the size it has.
    explicit Rig(const std::string& tv) {
        // The order of these calls fixes the indexes that on() reads: 0 and 1 for the desk
        // monitors, 2 for the TV.
        display.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
        display.add_monitor(device_path(2), gdi_name(2), 1920, 1080);
        if (tv == "on") {
            display.add_monitor(device_path(3), gdi_name(3), 3840, 2160);
        } else {
            // Any value other than "on" lands here, and only "off" makes the TV connected. A
            // misspelt value would therefore count as unplugged.
            display.add_off_monitor(device_path(3), gdi_name(3), 3840, 2160, tv == "off");
        }
        stored.config.monitors = {{id(1), 1, 1, 1920, 1080}, {id(2), 1, 1, 1920, 1080}, {id(3), 1, 1, 3840, 2160}};
    }

    // The choice is passed by reference because the run may clear it, which the tests check
    // afterwards. The waits are only recorded in sleeps, so a test takes no real time for them and
    // can compare their lengths.
    void apply(ApplyTrigger trigger, std::optional<LayoutChoice>& choice) {
        apply_config(stored, tests::utf8(dir / "config.toml"), trigger, display, choice,
                     [this](unsigned ms) { sleeps.push_back(ms); });
    }

    // Covers the three monitors of the constructor only. A test that adds a fourth has to ask the
    // display for index 3 itself.
    std::vector<bool> on() const { return {display.is_on(0), display.is_on(1), display.is_on(2)}; }
};

TEST(MonitorPower, TheLayoutInForceTurnsMonitorsOnAndOffThenSetsTheRest) {
    // A choice carries the set of monitors it was made for along with the layout's name. With the
    // TV unplugged the connected set is {1, 2}, no longer these three, and the choice is dropped.
    const std::vector<std::string> three = {id(1), id(2), id(3)};
    struct Case {
        const char* name;
        std::string tv;  // "on", "off" (connected) or "unplugged"
        std::vector<LayoutConfig> layouts;
        std::optional<LayoutChoice> choice{};
        ApplyTrigger trigger = ApplyTrigger::Manual;
        std::string mode = "extend";
        // Runs on the finished display just before the apply, to make chosen calls fail or lie.
        // The default leaves the display well-behaved.
        std::function<void(ScriptedDisplayApi&)> script = [](ScriptedDisplayApi&) {};
        std::vector<std::string> lines{};
        std::vector<bool> on{};
        std::size_t requests = 0;  // topology requests made
        // Also false for the rows that start without a choice, since the check only asks whether
        // one is there at the end.
        bool choice_kept = false;
    };
    const std::string layout_set = "Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(1);
    const std::string failed = "Fehler beim Ein-/Ausschalten der Monitore: ";
    // Refuses only the requests that supply a topology. The mode switch before and the sizes after
    // still succeed, so the row shows what goes on after a refusal. ERROR_INVALID_PARAMETER is the
    // 87 in its expected line.
    const auto refuse_topology = [](ScriptedDisplayApi& d) {
        d.set_display_config_result = [](const DisplayCall& call) {
            return (call.flags & SDC_TOPOLOGY_SUPPLIED) != 0 ? LONG{ERROR_INVALID_PARAMETER} : LONG{ERROR_SUCCESS};
        };
    };
    // A row's lines are the complete log in order, so an extra line fails it as well. With
    // reported_path_count = 2, the two active paths still fit, but the query that takes in the
    // connected TV needs more room and fails with 122. In the last row, the layout that turns
    // monitor 4 off makes the connected monitors count: they are {1, 2, 3}, so the layout of {1,
    // 2} does not match, though just those two are on.
    const Case cases[] = {
        {.name = "the desk, the TV off already: no request",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .lines = after_start({set_line(1, "1920x1080"), set_line(2, "1920x1080"), layout_set}),
         .on = {true, true, false}},
        {.name = "the desk, the TV on: turned off, then sizes and arrangement of the two",
         .tv = "on",
         .layouts = {DESK, SOFA},
         .lines = after_start(
             {"Monitor " + id(3) + " ausgeschaltet", set_line(1, "1920x1080"), set_line(2, "1920x1080"), layout_set},
             "3"),
         .on = {true, true, false},
         .requests = 1},
        {.name = "the TV chosen: the desk monitors off, the TV on with its entry's size, and main",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .choice = LayoutChoice{"TV", three},
         .lines = after_start({"Monitor " + id(1) + " ausgeschaltet", "Monitor " + id(2) + " ausgeschaltet",
                               "Monitor " + id(3) + " eingeschaltet", set_line(3, "3840x2160"),
                               "Anordnung für 1 Monitor(e) gesetzt, Hauptbildschirm " + id(3)}),
         .on = {false, false, true},
         .requests = 1,
         .choice_kept = true},
        {.name = "refused: the sizes are set, the arrangement is not",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .choice = LayoutChoice{"TV", three},
         .script = refuse_topology,
         .lines = after_start({failed + "SetDisplayConfig (Monitore ein/aus) fehlgeschlagen: 87",
                               set_line(1, "1920x1080"), set_line(2, "1920x1080")}),
         .on = {true, true, false},
         .requests = 1,
         .choice_kept = true},
        {.name = "Windows says yes and changes nothing, as Wine does: the read-back says so",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .choice = LayoutChoice{"TV", three},
         .script = [](ScriptedDisplayApi& d) { d.supplied_topology_ignored = true; },
         .lines = after_start(
             {failed + id(1) + " ist weiterhin eingeschaltet", set_line(1, "1920x1080"), set_line(2, "1920x1080")}),
         .on = {true, true, false},
         .requests = 1,
         .choice_kept = true},
        {.name = "the read-back fails: whether it took is not claimed",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .choice = LayoutChoice{"TV", three},
         .script =
             [](ScriptedDisplayApi& d) {
                 // Captures the display by reference because the hook has to change it in the
                 // middle of the run, at the moment the request arrives.
                 d.set_display_config_result = [&d](const DisplayCall& call) {
                     if ((call.flags & SDC_TOPOLOGY_SUPPLIED) != 0) {
                         // The result stays set, so the read-back and the later query both fail
                         // with 31, ERROR_GEN_FAILURE. That is why the line is expected twice and
                         // no size is set.
                         d.query_result = ERROR_GEN_FAILURE;
                     }
                     // The request itself succeeds, so the display does switch: the row expects
                     // {false, false, true} although the log reports a failure.
                     return LONG{ERROR_SUCCESS};
                 };
             },
         .lines = after_start({"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)",
                               failed + "QueryDisplayConfig fehlgeschlagen",
                               "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)"}),
         .on = {false, false, true},
         .requests = 1,
         .choice_kept = true},
        {.name = "the connected monitors cannot be read: no layout, the sizes",
         .tv = "off",
         .layouts = {DESK, SOFA},
         .script = [](ScriptedDisplayApi& d) { d.reported_path_count = 2; },
         .lines = after_start({"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(122)", set_line(1, "1920x1080"),
                               set_line(2, "1920x1080")}),
         .on = {true, true, false}},
        {.name = "the layout's flag keeps the trigger out: nothing turned, no arrangement",
         .tv = "off",
         .layouts = {DESK, named("TV", {1, 0, id(3), SOFA.positions})},
         .choice = LayoutChoice{"TV", three},
         .trigger = ApplyTrigger::Change,
         .lines = {"Wende Konfiguration an (Auslöser: Änderung)", "2 aktive Monitor(e) erkannt",
                   "Topologie 'extend' erfolgreich gesetzt", set_line(1, "1920x1080"), set_line(2, "1920x1080")},
         .on = {true, true, false},
         .choice_kept = true},
        {.name = "mode clone: layouts unused",
         .tv = "on",
         .layouts = {DESK},
         .mode = "clone",
         .lines = {"Wende Konfiguration an (Auslöser: manuell)", "3 aktive Monitor(e) erkannt",
                   "Topologie 'clone' erfolgreich gesetzt", set_line(1, "1920x1080"), set_line(2, "1920x1080"),
                   set_line(3, "3840x2160")},
         .on = {true, true, true}},
        {.name = "the TV unplugged since it was chosen: no layout of the two, and the choice is gone",
         .tv = "unplugged",
         .layouts = {DESK, SOFA},
         .choice = LayoutChoice{"TV", three},
         .lines = after_start({set_line(1, "1920x1080"), set_line(2, "1920x1080"),
                               "Keine gespeicherte Anordnung für diese 2 Monitor(e)"}),
         .on = {true, true, false}},
        {.name = "no layout of the three connected: the line counts them, not the two that are on",
         .tv = "off",
         .layouts = {{1, 1, id(1), {{id(1), 0, 0}, {id(2), 1920, 0}}},
                     {1, 1, id(1), {{id(1), 0, 0}, {id(4), 0, 0, false}}}},
         .lines = after_start({set_line(1, "1920x1080"), set_line(2, "1920x1080"),
                               "Keine gespeicherte Anordnung für diese 3 Monitor(e)"}),
         .on = {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.tv);
        rig.stored.config.config.mode = c.mode;
        rig.stored.config.layouts = c.layouts;
        // Has to come before the apply, as the hooks and results it sets must be in place when the
        // first call is made.
        c.script(rig.display);
        // A copy, because the table is const and the apply may reset the choice.
        std::optional<LayoutChoice> choice = c.choice;
        rig.apply(c.trigger, choice);

        EXPECT_EQ(rig.log.messages(), c.lines);
        EXPECT_EQ(rig.on(), c.on);
        EXPECT_EQ(topology_requests(rig.display).size(), c.requests);
        EXPECT_EQ(choice.has_value(), c.choice_kept);
        // A monitor that is off keeps its entry.
        EXPECT_EQ(rig.stored.config.monitors.size(), 3u);
    }
}

// The request in the form Windows documents for supplying a topology, and the wait after it.
TEST(MonitorPower, TheRequestSuppliesThePathsToBeActiveEachOnItsOwnSourceTheMainOneFirst) {
    Rig rig("off");
    // Becomes index 3 on the display. The stored configuration gets no entry for it, so this run
    // also has a monitor without a configured size.
    rig.display.add_off_monitor(device_path(4), gdi_name(4), 1280, 1024);
    // The main monitor is last in the list and not at 0, 0. Its place at the front of the request
    // can therefore come only from being the main one, not from list order or position.
    rig.stored.config.layouts = {
        {1, 1, id(4), {{id(1), 0, 0, false}, {id(2), 1920, 0}, {id(3), 3840, 0}, {id(4), 640, 0}}}};
    std::optional<LayoutChoice> none;
    rig.apply(ApplyTrigger::Manual, none);

    const std::vector<DisplayCall> requests = topology_requests(rig.display);
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ(requests.size(), 1u);
    const DisplayCall& request = requests[0];
    EXPECT_EQ(request.flags, UINT32{SDC_APPLY | SDC_TOPOLOGY_SUPPLIED | SDC_ALLOW_PATH_ORDER_CHANGES});
    // No modes are supplied, so the paths below must not point at any: their mode indexes have to
    // be the invalid value.
    EXPECT_EQ(request.mode_count, 0u);
    EXPECT_TRUE(request.mode_array_null);
    std::vector<UINT32> targets;
    std::vector<UINT32> sources;
    for (const DISPLAYCONFIG_PATH_INFO& path : request.paths) {
        EXPECT_EQ(path.flags, UINT32{DISPLAYCONFIG_PATH_ACTIVE});
        EXPECT_EQ(path.sourceInfo.modeInfoIdx, DISPLAYCONFIG_PATH_MODE_IDX_INVALID);
        EXPECT_EQ(path.targetInfo.modeInfoIdx, DISPLAYCONFIG_PATH_MODE_IDX_INVALID);
        // Turns a target id into the display's zero-based index: 3 is monitor 4.
        targets.push_back(path.targetInfo.id - ScriptedDisplayApi::FIRST_TARGET_ID);
        sources.push_back(path.sourceInfo.id);
    }
    // Monitor 4, the main one, first; 2 stays on its source; 3 takes the one that 1 leaves, and 4
    // the next that is free.
    EXPECT_EQ(targets, (std::vector<UINT32>{3, 1, 2}));
    // Read pairwise with the targets: monitor 4 on source 2, monitor 2 on source 1, monitor 3 on
    // source 0. Sources are not handed out in request order, or monitor 4 would have got 0.
    EXPECT_EQ(sources, (std::vector<UINT32>{2, 1, 0}));
    EXPECT_EQ(rig.on(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(rig.display.is_on(3));
    EXPECT_EQ(rig.sleeps, (std::vector<unsigned>{500, 500}));  // after the topology switch and after this
    const std::vector<std::string> messages = rig.log.messages();
    EXPECT_EQ(messages.back(), "Anordnung für 3 Monitor(e) gesetzt, Hauptbildschirm " + id(4));
}

// The two calls of one path query: first the sizes, then the records.
const std::vector<std::string> QUERY = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig"};
// Stands for a target name as well as a source name, because function_names() does not tell the
// two apart.
const std::vector<std::string> NAME = {"DisplayConfigGetDeviceInfo"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A file whose layouts turn no monitor off makes the calls it made before layouts had names or
// could turn monitors off, whichever of them is in force; one that turns a monitor off asks for
// the connected monitors once more, and with every monitor as its layout wants, makes no other
// call than before.
TEST(MonitorPower, ALayoutThatChangesNoMonitorsStateMakesTheCallsOfBefore) {
    // Two monitors are on. For each, the target name, the source name and the current mode are
    // read, after one query for both.
    const std::vector<std::string> detect =
        joined({QUERY, NAME, NAME, {"EnumDisplaySettingsExW"}, NAME, NAME, {"EnumDisplaySettingsExW"}});
    // The query of the joint change, and its path search: the target names asked afresh for each
    // mode's monitor and then each position's (1 + 2 each time); the same for the read-back.
    const std::vector<std::string> search = joined({QUERY, NAME, NAME, NAME, NAME, NAME, NAME});
    // In order: detection, switch of the mode, detection again, path search, one joint change of
    // sizes and positions, and the search again to read it back.
    const std::vector<std::string> before =
        joined({detect, {"SetDisplayConfig"}, detect, search, {"SetDisplayConfig"}, search});
    const std::string layout_set = "Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm ";
    struct Case {
        const char* name;
        std::vector<LayoutConfig> layouts;
        std::optional<LayoutChoice> choice;
        std::vector<std::string> calls;
        std::string main;
    };
    // Has no name and lists monitor 2 first, with monitor 1 to its left at x = -1920. The position
    // search then needs 2 + 1 names instead of 1 + 2, so the calls stay the same.
    const LayoutConfig left{1, 1, id(2), {{id(2), 0, 0}, {id(1), -1920, 0}}};
    const LayoutConfig right = named("Rechts", {1, 1, id(1), {{id(1), 0, 0}, {id(2), 1920, 0}}});
    // The TV is connected but off in all three rows. The first two do not mention it and still
    // find their layout, because without a position that is off only the active monitors {1, 2}
    // count. The choice "rechts" finds the layout "Rechts", so upper and lower case do not matter.
    const Case cases[] = {
        {"the first of two layouts of the set", {left, right}, std::nullopt, before, id(2)},
        {"the second, chosen by its name", {left, right}, LayoutChoice{"rechts", {id(1), id(2)}}, before, id(1)},
        // The TV is connected but off, as the desk wants: one query of every path, and a name for
        // each of the three targets.
        {"a layout that turns the TV off, which is off",
         {named("Schreibtisch", {1, 1, id(1), {{id(1), 0, 0}, {id(2), 1920, 0}, {id(3), 0, 0, false}}})},
         std::nullopt,
         joined({detect, {"SetDisplayConfig"}, detect, QUERY, NAME, NAME, NAME, search, {"SetDisplayConfig"}, search}),
         id(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("off");
        rig.stored.config.layouts = c.layouts;
        std::optional<LayoutChoice> choice = c.choice;
        rig.apply(ApplyTrigger::Manual, choice);
        // Compares the full sequence, so an added, dropped or moved call fails the test.
        EXPECT_EQ(rig.display.function_names(), c.calls);
        EXPECT_EQ(rig.log.messages(),
                  after_start({set_line(1, "1920x1080"), set_line(2, "1920x1080"), layout_set + c.main}));
    }
}

}  // namespace
}  // namespace veyra
