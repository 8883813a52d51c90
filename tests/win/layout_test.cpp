// Arrangements on the scripted display: which layout the apply pipeline takes for the monitors
// that are on, what it sends to Windows for it, where the monitors then stand, and what it logs;
// and taking the current layout into the configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "apply/apply_win.hpp"
#include "apply/capture_win.hpp"
#include "common/text_convert.hpp"
#include "config/config_format.hpp"
#include "log_capture.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

using tests::DisplayCall;
using tests::DisplayFunction;
using tests::ScriptedDisplayApi;

// Monitor 1 is a laptop's panel, 2 the monitor at home, 3 the projector at the office.
using tests::device_path;
using tests::gdi_name;
// Short, for the tables below.
std::string id(int n) {
    return tests::device_id(n);
}
// The arrangement table adds its monitors at this size, so two side by side meet at a difference
// of exactly 1920 in x, and two above each other at 1080 in y.
constexpr UINT32 WIDTH = 1920;
constexpr UINT32 HEIGHT = 1080;

// Home: the laptop left of the monitor and lower, the monitor the main one, written as the user
// might (not moved to (0, 0) yet). Office: the projector right of the laptop, which is main.
const LayoutConfig HOME{1, 1, id(2), {{id(2), 1920, 0}, {id(1), 0, 180}}};
// Its main monitor already stands at (0, 0), so these positions reach Windows unchanged. HOME is
// shifted by its main monitor's (1920, 0): monitor 2 goes to (0, 0) and monitor 1 from (0, 180) to
// (-1920, 180).
const LayoutConfig OFFICE{1, 1, id(1), {{id(1), 0, 0}, {id(3), 1920, 0}}};

const std::string SUCCESS_PREFIX = "Anordnung für ";

// The log writes positions in this same form, so it serves both for what the display model reports
// and for building the expected messages.
std::string position_text(POINTL p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

std::string flags_text(DWORD flags) {
    // Room for "0x", eight digits and the terminating null, 11 characters; the cast makes the
    // argument the unsigned long that %lX expects.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(flags));
    return text;
}

// The ChangeDisplaySettingsExW calls that move monitors or commit, one text each:
// "\\.\DISPLAY1 (-1920, 180) flags 0x10000001", or "commit" for the call with nothing but nulls.
std::vector<std::string> position_calls(const ScriptedDisplayApi& display) {
    std::vector<std::string> calls;
    for (const DisplayCall& call : display.calls_to(DisplayFunction::ChangeDisplaySettingsExW)) {
        // The commit is told apart by having no mode and no device at all. The other branch
        // compares dmFields for equality, not for the bit: a call that sets a size, even together
        // with a position, is not a move and stays out of the list.
        if (!call.devmode && !call.device && call.flags == 0 && call.window == nullptr && call.parameter == nullptr) {
            calls.push_back("commit");
        } else if (call.devmode && call.devmode->dmFields == DM_POSITION) {
            // A call without a device name shows up as NULL in the list instead of failing here,
            // so the comparison prints it.
            calls.push_back(tests::utf8(std::filesystem::path(std::u16string(call.device.value_or(u"NULL")))) + " " +
                            position_text(call.devmode->dmPosition) + " flags " + flags_text(call.flags));
        }
    }
    return calls;
}

// The source positions that the joint SetDisplayConfig calls carried, per monitor in path order.
std::vector<std::string> joint_positions(const ScriptedDisplayApi& display) {
    std::vector<std::string> joints;
    for (const DisplayCall& call : display.calls_to(DisplayFunction::SetDisplayConfig)) {
        // Calls that do not bring their own paths and modes, such as the switch of the topology,
        // have no positions to show.
        if ((call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0) {
            continue;
        }
        std::string text;
        for (const DISPLAYCONFIG_PATH_INFO& path : call.paths) {
            // An index into the modes, not a position: clones share one source mode, so both paths
            // show the same text, as in "(0, 0) (0, 0)".
            const UINT32 index = path.sourceInfo.modeInfoIdx;
            // DISPLAYCONFIG_PATH_MODE_IDX_INVALID is 0xFFFFFFFF and so beyond the end of the
            // modes; such a path gives "-", and the other paths keep their places in the text.
            text += (text.empty() ? "" : " ") +
                    (index < call.modes.size() ? position_text(call.modes[index].sourceMode.position) : "-");
        }
        // One text per call: a second joint change in the same run would lengthen the list and
        // fail the comparison, even with the same positions.
        joints.push_back(text);
    }
    return joints;
}

// One run of apply_config: what is on, what the configuration holds, how the display misbehaves,
// and then what must come out. The fields after the script are expectations; a list left out is
// empty, which demands that nothing of that kind happened, not that it goes unchecked.
struct Case {
    const char* name;
    // The numbers serve for device path, GDI name and id alike. Their order also sets where the
    // monitors stand at first: the first at x = 0, the next at 1920, the third at 3840.
    std::vector<int> monitors;  // on, in path order
    // Matched by the set of monitors, not by their order: {3, 1} finds OFFICE, which lists 1
    // first.
    std::vector<LayoutConfig> layouts;
    std::vector<int> clones{};             // on after them, each showing the first monitor's source
    std::vector<MonitorConfig> entries{};  // the monitors' entries; each at 1920 x 1080 when empty
    std::string mode = "extend";
    ApplyTrigger trigger = ApplyTrigger::Manual;
    std::function<void(ScriptedDisplayApi&)> script = [](ScriptedDisplayApi&) {};
    // What the joint change carried, the per-monitor calls, where each monitor then stands, and
    // the lines after the resolutions' lines.
    std::vector<std::string> joint{};
    // In path order, although HOME lists monitor 2 first, with the commit last. Empty means that
    // the route sent nothing, not even a lone commit.
    std::vector<std::string> per_monitor{};
    // Read from the display model after the run, one per path, so a change that was sent but did
    // not take shows here.
    std::vector<std::string> positions{};
    // Just the lines that contain "Anordnung"; when there are any, the last of them must also end
    // the whole log.
    std::vector<std::string> lines{};
    // -1 stands for one line per path, clones counted. The cases that expect 1 have a monitor that
    // the trigger leaves alone or whose source mode is not valid.
    int resolutions_set = -1;  // the lines "Auflösung für ... gesetzt": one per monitor unless given
};

std::string moved_back(const std::string& deviceid, POINTL running, POINTL wanted) {
    // The line names one monitor, the first in path order that stands wrong: when HOME does not
    // take, monitor 2 stands at (1920, 0) instead of (0, 0) as well, yet the expected line is
    // monitor 1's.
    return "Anordnung nicht wie gewünscht: " + deviceid + " steht bei " + position_text(running) + " statt " +
           position_text(wanted) + ", falle auf ChangeDisplaySettingsExW zurück";
}

// A joint change that reports success but leaves every monitor where it stood.
void joint_keeps_positions(ScriptedDisplayApi& display) {
    // The old modes are copied when this function runs, so the monitors must be added before;
    // otherwise the copy would be empty and the hook would restore nothing. The hook is called
    // after this function has returned, which is why it owns the copy.
    display.adjust_applied_config = [old = display.modes](auto&, std::vector<DISPLAYCONFIG_MODE_INFO>& modes) {
        for (std::size_t i = 0; i < modes.size() && i < old.size(); ++i) {
            // Just the position goes back. Width and height stay as sent, so the resolutions still
            // count as set and the arrangement alone has to take the other route.
            modes[i].sourceMode.position = old[i].sourceMode.position;
        }
    };
}

// 0x00000001 | 0x10000000 gives "0x10000001": with CDS_NORESET the position is stored but not
// applied until the commit call takes up what was staged.
const std::string STAGED = flags_text(CDS_UPDATEREGISTRY | CDS_NORESET);
// CDS_SET_PRIMARY adds 0x10, which gives "0x10000011"; the expected calls carry it just for the
// main monitor, whose target is (0, 0).
const std::string STAGED_PRIMARY = flags_text(CDS_UPDATEREGISTRY | CDS_NORESET | CDS_SET_PRIMARY);

const std::string NOT_SET = "Fehler beim Setzen der Anordnung: ";

// A layout of monitors 1 and 2 side by side, 1 the main one, 2 at x.
LayoutConfig side_by_side(std::int32_t x) {
    // With both monitors 1920 wide, x = 1920 touches, 1921 leaves a gap of one pixel and 1280
    // overlaps by 640, unless monitor 1 is itself reduced to a width of 1280.
    return LayoutConfig{1, 1, id(1), {{id(1), 0, 0}, {id(2), x, 0}}};
}

TEST(Layouts, TheLayoutOfTheMonitorsThatAreOnIsSetReadBackAndReported) {
    // The cases go from layouts that the joint change sets at once, over the per-monitor route and
    // its failures, to layouts that are not set. Where .joint shows "(0, 0) (1920, 0)" although
    // HOME is configured, the run sent the sizes with the positions as they stood, so the layout
    // never reached Windows.
    const Case cases[] = {
        {.name = "at home: moved so the main monitor stands at (0, 0), in the joint change",
         .monitors = {1, 2},
         .layouts = {OFFICE, HOME},
         .joint = {"(-1920, 180) (0, 0)"},
         .positions = {"(-1920, 180)", "(0, 0)"},
         .lines = {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(2)}},
        {.name = "at the office: the laptop becomes the main monitor",
         .monitors = {3, 1},
         .layouts = {HOME, OFFICE},
         .joint = {"(1920, 0) (0, 0)"},
         .positions = {"(1920, 0)", "(0, 0)"},
         .lines = {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(1)}},
        {.name = "the first layout of the set wins",
         .monitors = {1, 2},
         .layouts = {{1, 1, id(1), {{id(1), 0, 0}, {id(2), 0, -1080}}}, HOME},
         .joint = {"(0, 0) (0, -1080)"},
         .positions = {"(0, 0)", "(0, -1080)"},
         .lines = {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(1)}},
        {.name = "all three on: no layout has that set; the resolutions' change alone",
         .monitors = {1, 2, 3},
         .layouts = {HOME, OFFICE},
         .joint = {"(0, 0) (1920, 0) (3840, 0)"},
         .positions = {"(0, 0)", "(1920, 0)", "(3840, 0)"},
         .lines = {"Keine gespeicherte Anordnung für diese 3 Monitor(e)"}},
        {.name = "the joint change says yes but moves nothing: the per-monitor route, staged, then committed",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script = joint_keeps_positions,
         .joint = {"(-1920, 180) (0, 0)"},
         .per_monitor = {"\\\\.\\DISPLAY1 (-1920, 180) flags " + STAGED,
                         "\\\\.\\DISPLAY2 (0, 0) flags " + STAGED_PRIMARY, "commit"},
         .positions = {"(-1920, 180)", "(0, 0)"},
         .lines = {moved_back(id(1), {0, 0}, {-1920, 180}),
                   "Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(2)}},
        {.name = "the joint change fails: the per-monitor route after the sizes'",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) {
                 // The result depends on the flags so that the topology call before it still
                 // succeeds. Because the joint change itself reports failure, there is no wrong
                 // position to complain of, and the success line is the arrangement's single line.
                 d.set_display_config_result = [](const DisplayCall& c) {
                     return (c.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0 ? LONG{ERROR_GEN_FAILURE} : LONG{0};
                 };
             },
         .joint = {"(-1920, 180) (0, 0)"},
         .per_monitor = {"\\\\.\\DISPLAY1 (-1920, 180) flags " + STAGED,
                         "\\\\.\\DISPLAY2 (0, 0) flags " + STAGED_PRIMARY, "commit"},
         .positions = {"(-1920, 180)", "(0, 0)"},
         .lines = {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(2)}},
        {.name = "a move refused: the rest is not staged, what was staged is committed, the failure reported",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) {
                 // Needed to reach the per-monitor route: if the joint change moved the monitors,
                 // the refusal below would never be met.
                 joint_keeps_positions(d);
                 d.change_display_settings_result = [](std::u16string_view device, const DEVMODEW&) {
                     // DISP_CHANGE_BADMODE is -2, the number in the expected message. Monitor 1's
                     // move is committed: it then covers x from -1920 up to 0, while monitor 2
                     // still stands at x = 1920. The model closes that gap by putting monitor 2 at
                     // (0, 180).
                     return device == u"\\\\.\\DISPLAY2" ? LONG{DISP_CHANGE_BADMODE} : LONG{DISP_CHANGE_SUCCESSFUL};
                 };
             },
         .joint = {"(-1920, 180) (0, 0)"},
         .per_monitor = {"\\\\.\\DISPLAY1 (-1920, 180) flags " + STAGED,
                         "\\\\.\\DISPLAY2 (0, 0) flags " + STAGED_PRIMARY, "commit"},
         // The gap that the one move leaves, closed as Windows closes it.
         .positions = {"(-1920, 180)", "(0, 180)"},
         .lines = {moved_back(id(1), {0, 0}, {-1920, 180}),
                   "Fehler beim Setzen der Anordnung: ChangeDisplaySettingsExW für \\\\.\\DISPLAY2 auf (0, 0) "
                   "fehlgeschlagen: DISP_CHANGE(-2)"}},
        {.name = "the commit refused: nothing moves, the failure reported",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) {
                 joint_keeps_positions(d);
                 // Both moves are staged successfully and only the commit returns
                 // DISP_CHANGE_FAILED, -1. Since staging applies nothing, the monitors must still
                 // stand at (0, 0) and (1920, 0).
                 d.commit_result = [] { return LONG{DISP_CHANGE_FAILED}; };
             },
         .joint = {"(-1920, 180) (0, 0)"},
         .per_monitor = {"\\\\.\\DISPLAY1 (-1920, 180) flags " + STAGED,
                         "\\\\.\\DISPLAY2 (0, 0) flags " + STAGED_PRIMARY, "commit"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {moved_back(id(1), {0, 0}, {-1920, 180}),
                   "Fehler beim Setzen der Anordnung: ChangeDisplaySettingsExW (Positionen übernehmen) fehlgeschlagen: "
                   "DISP_CHANGE(-1)"}},
        {.name = "the per-monitor route says yes and moves nothing either: the read-back after it says so",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) {
                 joint_keeps_positions(d);
                 // Now both routes report success, so nothing but reading the positions back can
                 // reveal the failure. The route is not tried again: one round of calls is
                 // expected, then the error line.
                 d.commit_moves_nothing = true;
             },
         .joint = {"(-1920, 180) (0, 0)"},
         .per_monitor = {"\\\\.\\DISPLAY1 (-1920, 180) flags " + STAGED,
                         "\\\\.\\DISPLAY2 (0, 0) flags " + STAGED_PRIMARY, "commit"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {moved_back(id(1), {0, 0}, {-1920, 180}),
                   "Fehler beim Setzen der Anordnung: " + id(1) + " steht bei (0, 0) statt (-1920, 180)"}},
        {.name = "the layout's flag keeps the change trigger out",
         .monitors = {1, 2},
         .layouts = {{1, 0, id(2), HOME.positions}},
         .trigger = ApplyTrigger::Change,
         .joint = {"(0, 0) (1920, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"}},
        {.name = "clone: no arrangement, layouts unused",
         .monitors = {1, 2},
         .layouts = {HOME},
         .mode = "clone",
         .joint = {"(0, 0) (1920, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"}},
        // The switch to extend did not take (the model's topology call changes nothing).
        {.name = "extend, but the desktop as read is a clone group: its layout is left alone, without a line",
         .monitors = {1},
         .layouts = {side_by_side(1920)},
         .clones = {2},
         .joint = {"(0, 0) (0, 0)"},
         .positions = {"(0, 0)", "(0, 0)"}},
        {.name = "extend, a clone group and no layout of its set: no line either",
         .monitors = {1},
         .layouts = {OFFICE},
         .clones = {2},
         .joint = {"(0, 0) (0, 0)"},
         .positions = {"(0, 0)", "(0, 0)"}},
        // Windows moves monitors that overlap or leave a gap its own way: such a layout is not
        // set, and nothing moves; the sizes are set all the same.
        {.name = "a gap: not set",
         .monitors = {1, 2},
         .layouts = {side_by_side(1921)},
         .joint = {"(0, 0) (1920, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {NOT_SET + id(1) + " berührt keinen anderen Monitor"}},
        {.name = "an overlap: not set; the pair in the order of the positions",
         .monitors = {1, 2},
         .layouts = {{1, 1, id(2), {{id(2), 0, 0}, {id(1), -1000, 180}}}},
         .joint = {"(0, 0) (1920, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {NOT_SET + id(2) + " überlappt " + id(1)}},
        {.name = "checked at the size the run sets",
         .monitors = {1, 2},
         .layouts = {side_by_side(1280)},
         .entries = {{id(1), 1, 1, 1280, 720}, {id(2), 1, 1, WIDTH, HEIGHT}},
         .joint = {"(0, 0) (1280, 0)"},
         .positions = {"(0, 0)", "(1280, 0)"},
         .lines = {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm " + id(1)}},
        {.name = "checked at the current size of a monitor whose entry the trigger leaves alone",
         .monitors = {1, 2},
         .layouts = {side_by_side(1280)},
         .entries = {{id(1), 1, 0, 1280, 720}, {id(2), 1, 1, WIDTH, HEIGHT}},
         .trigger = ApplyTrigger::Change,
         .joint = {"(0, 0) (1920, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {NOT_SET + id(1) + " überlappt " + id(2)},
         .resolutions_set = 1},
        // Every position is prepared before one is written.
        {.name = "one monitor without a valid source mode: none moves",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) { d.paths[1].sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID; },
         .joint = {"(0, 0) -"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {NOT_SET + "Kein gültiger Source-Mode"},
         .resolutions_set = 1},
        {.name = "the per-monitor route names every output first: one that cannot be named moves none",
         .monitors = {1, 2},
         .layouts = {HOME},
         .script =
             [](ScriptedDisplayApi& d) {
                 joint_keeps_positions(d);
                 // The hook changes the display in the middle of the run: the source names can be
                 // read while the monitors are detected and stop being readable with the joint
                 // change. It holds the display by reference, which lives as long as the case's
                 // run.
                 d.set_display_config_result = [&d](const DisplayCall& c) {
                     if ((c.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0) {
                         d.fail_source_name(1, ERROR_GEN_FAILURE);
                     }
                     // The joint change still reports success, so the run goes on to the read-back
                     // and from there to the per-monitor route, which has to give up before its
                     // first call.
                     return LONG{ERROR_SUCCESS};
                 };
             },
         .joint = {"(-1920, 180) (0, 0)"},
         .positions = {"(0, 0)", "(1920, 0)"},
         .lines = {moved_back(id(1), {0, 0}, {-1920, 180}), NOT_SET + "Kein gültiger Source-Mode"}},
    };
    // Log, folder, display and configuration are made anew for each case, so no staged move, hook
    // or line carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests::LogCapture log;
        tests::TempDir dir;
        ScriptedDisplayApi display;
        StoredConfig stored;
        stored.config.config.mode = c.mode;
        for (const int n : c.monitors) {
            // Each monitor gets an entry with its current size and both flags set, so by default a
            // resolution line is due for it under either trigger.
            display.add_monitor(device_path(n), gdi_name(n), WIDTH, HEIGHT);
            stored.config.monitors.push_back(MonitorConfig{id(n), 1, 1, WIDTH, HEIGHT});
        }
        for (const int n : c.clones) {
            // Index 0 is the first monitor's path: the clone shows that source and adds a path of
            // its own, which is why it counts as a monitor in the expectations.
            display.add_clone(0, device_path(n));
            stored.config.monitors.push_back(MonitorConfig{id(n), 1, 1, WIDTH, HEIGHT});
        }
        if (!c.entries.empty()) {
            // Replaces the default entries instead of adding to them, so a case must list every
            // monitor that it wants configured.
            stored.config.monitors = c.entries;
        }
        stored.config.layouts = c.layouts;
        // Has to come after the monitors and before the run: the scripts copy display.modes or
        // reach into display.paths[1], which do not exist earlier.
        c.script(display);
        apply_config(stored, tests::utf8(dir / "config.toml"), c.trigger, display, [](unsigned) {});

        // What was sent is compared apart from where the monitors end up, since several cases
        // differ in just one of the two.
        EXPECT_EQ(joint_positions(display), c.joint);
        EXPECT_EQ(position_calls(display), c.per_monitor);
        std::vector<std::string> positions;
        for (std::size_t i = 0; i < display.paths.size(); ++i) {
            positions.push_back(position_text(display.current_position(i)));
        }
        EXPECT_EQ(positions, c.positions);
        // The arrangement's lines, in order; its result line, when there is one, is the last of
        // the run, after every monitor's resolution line.
        const std::vector<std::string> messages = log.messages();
        std::vector<std::string> lines;
        // The word occurs in the success line, the error lines and the one for a missing layout
        // alike, so an arrangement line that a case does not expect fails it.
        std::copy_if(messages.begin(), messages.end(), std::back_inserter(lines),
                     [](const std::string& line) { return line.find("Anordnung") != std::string::npos; });
        EXPECT_EQ(lines, c.lines);
        // Without an arrangement line the run ends with some other line, which the case does not
        // pin down.
        if (!c.lines.empty()) {
            EXPECT_EQ(messages.back(), c.lines.back());
        }
        // rfind from position 0 matches at the start of the line only, so a message that mentions
        // the words later is not counted.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& line) { return line.rfind("Auflösung für ", 0) == 0; }),
                  c.resolutions_set < 0 ? static_cast<std::ptrdiff_t>(display.paths.size()) : c.resolutions_set);
    }
}

// Without layouts, an apply makes exactly the calls and lines it made before they existed.
TEST(Layouts, AConfigWithoutLayoutsMakesTheSameCallsAsBefore) {
    tests::LogCapture log;
    tests::TempDir dir;
    ScriptedDisplayApi display;
    display.add_monitor(device_path(1), gdi_name(1), WIDTH, HEIGHT);
    display.add_monitor(device_path(2), gdi_name(2), WIDTH, HEIGHT);
    StoredConfig stored;
    // Monitor 1 changes its size and monitor 2 keeps the one it has; both still get a resolution
    // line.
    stored.config.monitors = {MonitorConfig{id(1), 1, 1, 1280, 720}, MonitorConfig{id(2), 1, 1, WIDTH, HEIGHT}};
    apply_config(stored, tests::utf8(dir / "config.toml"), ApplyTrigger::Start, display, [](unsigned) {});

    const std::vector<std::string> query = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig"};
    // Detection costs two calls for the query and three per monitor, two reads of device info and
    // one of the current mode: 2 + 2 * 3 = 8 calls for two monitors.
    const std::vector<std::string> detect = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                             "DisplayConfigGetDeviceInfo",  "DisplayConfigGetDeviceInfo",
                                             "EnumDisplaySettingsExW",      "DisplayConfigGetDeviceInfo",
                                             "DisplayConfigGetDeviceInfo",  "EnumDisplaySettingsExW"};
    // The whole sequence, 28 calls: detection, the topology change, detection again, a fresh query
    // with three reads of names, the joint change, and one more query with three reads to check
    // it. A read added for layouts must not happen while none is configured.
    std::vector<std::string> calls = detect;
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), detect.begin(), detect.end());
    calls.insert(calls.end(), query.begin(), query.end());
    calls.insert(calls.end(), {"DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo",
                               "SetDisplayConfig"});
    calls.insert(calls.end(), query.begin(), query.end());
    calls.insert(calls.end(),
                 {"DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo"});
    EXPECT_EQ(display.function_names(), calls);
    // Nothing about layouts, not even the line that none is stored for these monitors; that one is
    // due just when layouts exist and none fits.
    const std::vector<std::string> lines = {"Wende Konfiguration an (Auslöser: Start)", "2 aktive Monitor(e) erkannt",
                                            "Topologie 'extend' erfolgreich gesetzt",
                                            "Auflösung für " + id(1) + " auf 1280x720 gesetzt",
                                            "Auflösung für " + id(2) + " auf 1920x1080 gesetzt"};
    EXPECT_EQ(log.messages(), lines);
}

// Takes the layout that stands on the scripted display: what config.toml holds afterwards, and
// the lines.
TEST(SaveCurrentLayout, TakesWhatStandsIntoTheFileAndAppliesNothing) {
    // One capture: build sets up the desktop, before is the configuration in memory, and saved is
    // what both the file and the memory must hold afterwards.
    struct CaptureCase {
        const char* name;
        std::function<void(ScriptedDisplayApi&)> build;
        Config before;
        std::optional<Config> saved;  // nothing: the file is not written
        std::vector<std::string> lines;
    };
    const auto trio = [](ScriptedDisplayApi& d) {
        for (const int n : {1, 2, 3}) {
            d.add_monitor(device_path(n), gdi_name(n), WIDTH, HEIGHT);
        }
        // The laptop left and lower, the main monitor, a portrait monitor at 144 Hz right of it.
        d.modes[d.paths[0].sourceInfo.modeInfoIdx].sourceMode.position = {-1920, 180};
        d.modes[d.paths[1].sourceInfo.modeInfoIdx].sourceMode.position = {0, 0};
        // A source mode is given as the user sees it, so the rotated monitor has width and height
        // swapped. From y = -420 it reaches down to 1500, centred beside the main monitor's 0 to
        // 1080.
        DISPLAYCONFIG_SOURCE_MODE& portrait = d.modes[d.paths[2].sourceInfo.modeInfoIdx].sourceMode;
        portrait.position = {1920, -420};
        portrait.width = 1080;
        portrait.height = 1920;
        d.paths[2].targetInfo.rotation = DISPLAYCONFIG_ROTATION_ROTATE90;
        // The fractions test the rounding to whole hertz: 144000 / 1001 must be saved as 144 and
        // 60000 / 1001 as 60; cutting off the decimals would give 143 and 59.
        d.paths[2].targetInfo.refreshRate = {144000, 1001};  // 143.86 Hz
        d.paths[0].targetInfo.refreshRate = {60000, 1001};   // 59.94 Hz
    };
    const auto entry = [](int n, std::uint8_t start, std::uint8_t change, UINT32 w, UINT32 h, std::uint16_t hz,
                          std::uint16_t deg) {
        // Refresh rate and rotation are set separately because a capture writes both keys, even
        // for an ordinary 60 Hz monitor that is not rotated.
        MonitorConfig monitor{id(n), start, change, w, h};
        monitor.refresh = hz;
        monitor.rotation = deg;
        return monitor;
    };
    Config known;
    known.config = {"clone", 1, 0};
    // Unlike the desktop in order, sizes and flags, so the result shows which parts are kept and
    // which are replaced.
    known.monitors = {MonitorConfig{id(2), 0, 1, 800, 600}, MonitorConfig{id(1), 1, 0, 640, 480}};
    // The same three monitors with another main one and positions that cannot be real: the capture
    // must find this layout by its set and overwrite it, not append a second.
    known.layouts = {{0, 1, id(1), {{id(1), 0, 0}, {id(2), 1, 1}, {id(3), 2, 2}}}};

    Config clone_saved;
    // Clones share one source, so both entries carry the same size. No layout is stored, since two
    // monitors at one place have no arrangement.
    clone_saved.monitors = {entry(1, 1, 1, WIDTH, HEIGHT, 60, 0), entry(2, 1, 1, WIDTH, HEIGHT, 60, 0)};
    clone_saved.config.mode = "clone";
    Config trio_new = known;
    // The mode follows the desktop, from "clone" to "extend"; the two flags beside it stay 1 and
    // 0.
    trio_new.config.mode = "extend";
    // Known entries keep their order, 2 before 1, and their flags, and take the current size;
    // monitor 3 is new and goes to the end with both flags set.
    trio_new.monitors = {entry(2, 0, 1, WIDTH, HEIGHT, 60, 0), entry(1, 1, 0, WIDTH, HEIGHT, 60, 0),
                         entry(3, 1, 1, 1080, 1920, 144, 90)};
    // The flags 0 and 1 come from the old layout. The main monitor is now 2, the one at (0, 0),
    // and the positions are listed in path order.
    trio_new.layouts = {{0, 1, id(2), {{id(1), -1920, 180}, {id(2), 0, 0}, {id(3), 1920, -420}}}};
    Config trio_from_nothing = trio_new;
    // With nothing to keep, the entries stand in path order and have both flags set; sizes, rates
    // and rotation are the same as above.
    trio_from_nothing.monitors = {entry(1, 1, 1, WIDTH, HEIGHT, 60, 0), entry(2, 1, 1, WIDTH, HEIGHT, 60, 0),
                                  entry(3, 1, 1, 1080, 1920, 144, 90)};
    trio_from_nothing.config = GlobalConfig{"extend", 1, 1};
    // A new layout starts with both flags set; the 0 copied from trio_new had been kept from the
    // known one.
    trio_from_nothing.layouts[0].setonstart = 1;

    // The TV is connected and off: a file whose layout turns it off asks for it, and it is taken
    // into that layout (its name kept) with enabled = 0.
    const auto desk = [](ScriptedDisplayApi& d) {
        d.add_monitor(device_path(1), gdi_name(1), WIDTH, HEIGHT);
        d.add_monitor(device_path(2), gdi_name(2), WIDTH, HEIGHT);
        d.add_off_monitor(device_path(3), gdi_name(3), 3840, 2160);
    };
    Config desk_before;
    // The last value, false, turns monitor 3 off in this layout. The set to be matched therefore
    // has three members although two monitors are on.
    desk_before.layouts = {{1, 0, id(2), {{id(2), 0, 0}, {id(1), 1920, 0}, {id(3), 0, 0, false}}}};
    desk_before.layouts[0].name = "Schreibtisch";
    Config desk_saved = desk_before;
    // The monitor that is off gets no entry: there is no current size, rate or rotation to take
    // from it.
    desk_saved.monitors = {entry(1, 1, 1, WIDTH, HEIGHT, 60, 0), entry(2, 1, 1, WIDTH, HEIGHT, 60, 0)};
    // On the desktop monitor 1 stands at (0, 0), so it takes over as main monitor from 2, while
    // the layout's flags 1 and 0 and its name remain.
    desk_saved.layouts[0].primary = id(1);
    desk_saved.layouts[0].positions = {{id(1), 0, 0}, {id(2), 1920, 0}, {id(3), 0, 0, false}};

    // Each entry had both keys; the second monitor has no scaling stored, the third tells nothing.
    Config settings_before;
    for (const int n : {1, 2, 3}) {
        MonitorConfig monitor{id(n), 1, 1, WIDTH, HEIGHT};
        // 125 and true are values that the display does not report in both places, so a key that
        // was overwritten can be told from one that was left alone.
        monitor.scale = 125;
        monitor.hdr = true;
        settings_before.monitors.push_back(monitor);
    }
    Config settings_after = settings_before;
    // No layout existed, so one is added with both flags set, at x = 0, 1920 and 3840.
    settings_after.layouts = {{1, 1, id(1), {{id(1), 0, 0}, {id(2), WIDTH, 0}, {id(3), 2 * WIDTH, 0}}}};
    for (MonitorConfig& monitor : settings_after.monitors) {
        monitor.refresh = 60;
        monitor.rotation = 0;
    }
    // Monitor 1 has both values: the scaling goes from 125 to 175, and HDR is on there too, so
    // that key looks unchanged.
    settings_after.monitors[0].scale = 175;
    // For monitor 2 HDR is read as off, while its scaling stays at 125. Monitor 3 keeps both keys
    // but still takes the rate and rotation set above.
    settings_after.monitors[1].hdr = false;

    const CaptureCase cases[] = {
        {"a monitor connected but off: taken with enabled = 0 into the layout of the three",
         desk,
         desk_before,
         desk_saved,
         {"Aktuelle Anordnung von 2 Monitor(e) übernommen"}},
        {"a clone pair: clone, both entries, no layout",
         [](ScriptedDisplayApi& d) {
             // add_monitor returns the index that add_clone needs to share that source.
             d.add_clone(d.add_monitor(device_path(1), gdi_name(1), WIDTH, HEIGHT), device_path(2));
         },
         Config{},
         clone_saved,
         {"Aktuelle Anordnung von 2 Monitor(e) übernommen"}},
        {"an extend trio over known monitors and their layout: flags kept, the layout replaced",
         trio,
         known,
         trio_new,
         {"Aktuelle Anordnung von 3 Monitor(e) übernommen"}},
        {"monitors not yet known: appended, and a layout of their own",
         trio,
         Config{},
         trio_from_nothing,
         {"Aktuelle Anordnung von 3 Monitor(e) übernommen"}},
        {"no active monitor, as for a moment while another program changes the mode: nothing is saved",
         [](ScriptedDisplayApi&) {},
         known,
         std::nullopt,
         {"Konnte aktuelle Anordnung nicht übernehmen: kein aktiver Monitor"}},
        {"scaling and HDR taken where Windows has them; a value not stored, or not read, leaves the key",
         [](ScriptedDisplayApi& d) {
             for (const int n : {1, 2, 3}) {
                 d.add_monitor(device_path(n), gdi_name(n), WIDTH, HEIGHT);
             }
             d.set_scale(0, {-2, 1, 3});  // 175 %, stored
             d.set_hdr(0, {true, true});
             d.set_scale(1, {-2, 1234568, 3});    // nothing stored
             d.set_hdr(1, {true, false, false});  // the older read
             d.fail_request(2, GetDpiScale::TYPE, ERROR_INVALID_PARAMETER);
             // Both requests have to fail. With the newer one failing alone, the older could still
             // answer, as it does for monitor 2, and the key would be overwritten.
             d.fail_request(2, GetAdvancedColorInfo2::TYPE, ERROR_INVALID_PARAMETER);
             d.fail_request(2, GetAdvancedColorInfo::TYPE, ERROR_INVALID_PARAMETER);
         },
         settings_before,
         settings_after,
         {"Aktuelle Anordnung von 3 Monitor(e) übernommen"}},
        {"the query fails: nothing is saved",
         [](ScriptedDisplayApi& d) {
             d.add_monitor(device_path(1), gdi_name(1), WIDTH, HEIGHT);
             // The monitor is there, so this differs from an empty desktop: the message is the
             // query's own, with ERROR_GEN_FAILURE as 31, and the one for a missing monitor must
             // not follow.
             d.query_result = ERROR_GEN_FAILURE;
         },
         known,
         std::nullopt,
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)"}},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        tests::LogCapture log;
        tests::TempDir dir;
        ScriptedDisplayApi display;
        c.build(display);
        StoredConfig stored{c.before, std::nullopt, std::nullopt};
        // The folder is new and holds no such file, so finding one afterwards proves that the
        // capture wrote it.
        const std::filesystem::path file = dir / "config.toml";
        save_current_layout(stored, tests::utf8(file), display);

        EXPECT_EQ(log.messages(), c.lines);
        if (c.saved) {
            // Compared byte for byte with the program's own rendering, which catches a wrong order
            // or an extra key as well as a wrong value.
            EXPECT_EQ(tests::read_bytes(file), render_config(*c.saved).value());
            // The configuration in memory must follow the file, or the next apply in the same
            // process would still work with the old layout.
            EXPECT_EQ(stored.config, *c.saved);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        // Nothing is applied: only queries, names and reads.
        EXPECT_TRUE(display.calls_to(DisplayFunction::SetDisplayConfig).empty());
        // Neither route that moves monitors may be used, nor a write of device settings such as
        // scaling or HDR, although the capture reads them.
        EXPECT_TRUE(display.calls_to(DisplayFunction::ChangeDisplaySettingsExW).empty());
        EXPECT_TRUE(display.calls_to(DisplayFunction::DisplayConfigSetDeviceInfo).empty());
    }
}

}  // namespace
}  // namespace veyra
