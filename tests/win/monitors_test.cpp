/*
 * Checks how the active display paths are turned into a list of monitors with their current sizes.
 * For each path, detection asks for the target name, which gives the id, then for the source name,
 * and with that name reads the current mode. The tests script a display, run the detection or one
 * of its two name lookups, and compare the result, often together with the calls made and the log.
 * A LogCapture has to exist before the call whose lines it should catch. A failed name drops its
 * path, while a failed mode read only costs the size.
 */
#include "display/monitors_win.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "log_capture.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"

namespace veyra {
namespace {

using tests::DisplayCall;
using tests::DisplayFunction;
using tests::LogCapture;
using tests::monitor_device_path;
using tests::same_luid;
using tests::ScriptedDisplayApi;
using Names = std::vector<std::string>;
using Monitors = std::vector<MonitorState>;

// "function" or "function type" per call, for the device-info requests of a walk.
Names call_kinds(const ScriptedDisplayApi& api) {
    // function_names() would show both name requests alike. Adding the type lets a test see which
    // half of the path was asked for, and in which order.
    Names kinds;
    for (const DisplayCall& call : api.calls()) {
        std::string kind = tests::function_name(call.function);
        if (call.function == DisplayFunction::DisplayConfigGetDeviceInfo) {
            // Anything that is not a target name is labelled as a source, so another request type
            // would show up here as " source".
            kind += call.header.type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME ? " target" : " source";
        }
        kinds.push_back(kind);
    }
    return kinds;
}

TEST(DetectMonitors, ListsEveryActivePathInOrderWithTheCurrentSizeOfItsSource) {
    const LogCapture log;
    ScriptedDisplayApi api;
    // The returned index is needed below, to attach the clone to this monitor's source.
    const auto first =
        api.add_monitor(monitor_device_path(u"GSM5B08", u"5&1a2b3c4d&0&UID4352"), u"\\\\.\\DISPLAY1", 2560, 1440);
    api.add_monitor(monitor_device_path(u"DEL40F4", u"5&1a2b3c4d&0&UID4353"), u"\\\\.\\DISPLAY2", 1920, 1200);
    api.add_clone(first, monitor_device_path(u"SAM0F9E", u"5&1a2b3c4d&0&UID4354"));

    // Ids come out in upper case: 5&1a2b3c4d becomes 5&1A2B3C4D. The clone has no size of its own
    // and shows the 2560 x 1440 of the source it shares.
    EXPECT_EQ(detect_displays(api).monitors,
              (Monitors{
                  {"DISPLAY\\GSM5B08\\5&1A2B3C4D&0&UID4352", {2560, 1440}},
                  {"DISPLAY\\DEL40F4\\5&1A2B3C4D&0&UID4353", {1920, 1200}},
                  {"DISPLAY\\SAM0F9E\\5&1A2B3C4D&0&UID4354", {2560, 1440}},  // same source
              }));
    // The order is forced by the data: the mode can be read only once the source name is known.
    const Names per_path{"DisplayConfigGetDeviceInfo target", "DisplayConfigGetDeviceInfo source",
                         "EnumDisplaySettingsExW"};
    Names expected{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"};
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), per_path.begin(), per_path.end());
    }
    EXPECT_EQ(call_kinds(api), expected);
    const auto reads = api.calls_to(DisplayFunction::EnumDisplaySettingsExW);
    EXPECT_EQ(reads[0].device, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(reads[1].device, u"\\\\.\\DISPLAY2");
    // The shared source is read a second time for the clone; the result of the first read is not
    // reused.
    EXPECT_EQ(reads[2].device, u"\\\\.\\DISPLAY1");
    EXPECT_TRUE(log.messages().empty());
}

TEST(DetectMonitors, PassesTheRecordsWindowsExpects) {
    const LogCapture log;
    ScriptedDisplayApi api;
    api.add_monitor(monitor_device_path(u"GSM5B08", u"1"), u"\\\\.\\DISPLAY1", 1920, 1080);
    ASSERT_EQ(detect_displays(api).monitors.size(), 1u);

    const auto requests = api.calls_to(DisplayFunction::DisplayConfigGetDeviceInfo);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header.type, DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME);
    // A 20 byte header, 16 bytes of flags, technology, EDID ids and connector number, then 64 and
    // 128 UTF-16 units: 20 + 16 + 128 + 256 = 420. Windows uses the size to tell which record it
    // has been given.
    EXPECT_EQ(requests[0].header.size, 420u);
    EXPECT_EQ(requests[1].header.type, DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME);
    // The 20 byte header and 32 UTF-16 units: 20 + 64 = 84.
    EXPECT_EQ(requests[1].header.size, 84u);

    const DisplayCall read = api.calls_to(DisplayFunction::EnumDisplaySettingsExW).at(0);
    EXPECT_EQ(read.mode_number, ENUM_CURRENT_SETTINGS);
    EXPECT_EQ(read.flags, 0u);
    ASSERT_TRUE(read.devmode.has_value());
    DEVMODEW expected{};
    expected.dmSize = 220;
    // Compares the raw bytes with a zeroed record, so a stray value in any other field fails too,
    // dmDriverExtra included.
    EXPECT_EQ(std::memcmp(&*read.devmode, &expected, sizeof expected), 0) << "only dmSize may be set";
}

TEST(DeviceNames, AskForTheAdapterAndIdOfTheirOwnHalfOfThePathAndLogSignedFailures) {
    const LogCapture log;
    ScriptedDisplayApi api;  // knows none of these ids, so both requests fail
    DISPLAYCONFIG_PATH_INFO path{};
    // Both halves get different adapters and ids, so a request built from the wrong half cannot
    // pass by chance. The target adapter also has a negative high part, which must come through
    // unchanged.
    path.sourceInfo.adapterId = {0x11, 0x22};
    path.sourceInfo.id = 3;
    path.targetInfo.adapterId = {0x44, -0x55};
    path.targetInfo.id = 0x1106;

    EXPECT_EQ(target_device_id(api, path), std::nullopt);
    EXPECT_EQ(source_device_name(api, path), std::nullopt);

    const auto requests = api.calls_to(DisplayFunction::DisplayConfigGetDeviceInfo);
    // The target request is first only because the test calls that function first; the two lookups
    // do not depend on each other.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(same_luid(requests[0].header.adapterId, path.targetInfo.adapterId));
    EXPECT_EQ(requests[0].header.id, path.targetInfo.id);
    EXPECT_TRUE(same_luid(requests[1].header.adapterId, path.sourceInfo.adapterId));
    EXPECT_EQ(requests[1].header.id, path.sourceInfo.id);
    EXPECT_EQ(log.messages(), (Names{"DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87",
                                     "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87"}));
}

TEST(DetectMonitors, AFailureOnOnePathSkipsOnlyWhatItMust) {
    const LogCapture log;
    ScriptedDisplayApi api;
    const auto no_target = api.add_monitor(monitor_device_path(u"AAA0001", u"1"), u"\\\\.\\DISPLAY1", 800, 600);
    const auto no_source = api.add_monitor(monitor_device_path(u"BBB0002", u"2"), u"\\\\.\\DISPLAY2", 1024, 768);
    api.add_monitor(monitor_device_path(u"CCC0003", u"3"), u"\\\\.\\DISPLAY3", 1280, 720);
    api.add_monitor(monitor_device_path(u"DDD0004", u"4"), u"\\\\.\\DISPLAY4", 1920, 1080);
    api.fail_target_name(no_target, ERROR_GEN_FAILURE);
    // An HRESULT-like value with the top bit set. These lookups log it signed, as -2147024809,
    // unlike the path query, which logs its errors unsigned.
    api.fail_source_name(no_source, static_cast<LONG>(0x80070057));
    api.fail_current_mode(u"\\\\.\\DISPLAY3");

    // Monitors 1 and 2 lack a name and are left out. Monitor 3 has both names and stays, with 0 x
    // 0 for the size that could not be read, so callers must expect that size.
    EXPECT_EQ(detect_displays(api).monitors,
              (Monitors{{"DISPLAY\\CCC0003\\3", {0, 0}}, {"DISPLAY\\DDD0004\\4", {1920, 1080}}}));
    EXPECT_EQ(call_kinds(api), (Names{
                                   "GetDisplayConfigBufferSizes",
                                   "QueryDisplayConfig",
                                   "DisplayConfigGetDeviceInfo target",  // fails: the source is not asked
                                   "DisplayConfigGetDeviceInfo target",
                                   "DisplayConfigGetDeviceInfo source",
                                   "DisplayConfigGetDeviceInfo target",
                                   "DisplayConfigGetDeviceInfo source",
                                   "EnumDisplaySettingsExW",  // fails: listed as 0 x 0, nothing logged
                                   "DisplayConfigGetDeviceInfo target",
                                   "DisplayConfigGetDeviceInfo source",
                                   "EnumDisplaySettingsExW",
                               }));
    EXPECT_EQ(log.messages(), (Names{"DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 31",
                                     "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: -2147024809"}));
}

// Both situations give the same empty list. Only the log tells them apart: a failed query leaves
// one line, a display without active paths leaves none.
TEST(DetectMonitors, IsEmptyWhenTheQueryFailsOrNoPathIsActive) {
    {
        const LogCapture log;
        ScriptedDisplayApi api;
        api.add_monitor(monitor_device_path(u"AAA0001", u"1"), u"\\\\.\\DISPLAY1", 800, 600);
        api.query_result = ERROR_INVALID_PARAMETER;
        EXPECT_TRUE(detect_displays(api).monitors.empty());
        EXPECT_EQ(api.function_names(), (Names{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"}));
        EXPECT_EQ(log.messages(), Names{"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(87)"});  // none of its own
    }
    {
        const LogCapture log;
        ScriptedDisplayApi api;
        EXPECT_TRUE(detect_displays(api).monitors.empty());
        EXPECT_EQ(api.function_names(), (Names{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"}));
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST(TargetDeviceId, DerivesTheIdFromTheWholeDevicePathArray) {
    // These 16 units are what the padding of the first two cases counts from: 111 x and a q make
    // 128, and so do 98 y, a '#' and 13 units of the class.
    const std::u16string head = u"\\\\?\\DISPLAY#abc#";
    struct Case {
        const char* what;
        std::u16string path;
        std::string id;
    };
    // The id drops the leading \\?\, joins the next three pieces with backslashes and leaves out
    // what follows the third '#'. The case without a terminating 0 must not read past the array,
    // and its last unit, the q, must still arrive. Some literals are split because a hex escape
    // takes in every hex digit after it: the b after \xD800 would become part of the escape.
    const Case cases[] = {
        {"all 128 units, no terminating 0", head + std::u16string(128 - head.size() - 1, u'x') + u"q",
         "DISPLAY\\ABC\\" + std::string(128 - head.size() - 1, 'X') + "Q"},
        {"all 128 units ending inside the GUID piece",
         head + std::u16string(128 - head.size() - 14, u'y') + u"#" +
             std::u16string(tests::MONITOR_INTERFACE_CLASS.substr(0, 13)),
         "DISPLAY\\ABC\\" + std::string(128 - head.size() - 14, 'Y')},
        {"unpaired surrogates become U+FFFD",
         u"\\\\?\\DISPLAY#a\xD800"
         u"b#\xDC00#{g}",
         "DISPLAY\\A\xEF\xBF\xBD"
         "B\\\xEF\xBF\xBD"},
        {"a surrogate pair is one character, upper-cased", u"\\\\?\\DISPLAY#\xD801\xDC28#1#{g}",
         "DISPLAY\\\xF0\x90\x90\x80\\1"},
        {"upper case that lengthens the text", u"\\\\?\\DISPLAY#Stra\u00DFe\uFB03#1#{g}", "DISPLAY\\STRASSEFFI\\1"},
        {"an empty device path", u"", ""},
    };
    for (const auto& c : cases) {
        ASSERT_LE(c.path.size(), 128u) << c.what;  // the first two fill the array exactly
        const LogCapture log;
        ScriptedDisplayApi api;
        const auto path = api.add_monitor(c.path, u"\\\\.\\DISPLAY1", 640, 480);
        // The result is an optional, so for the empty device path this asks for an id that is
        // present but empty, not for nullopt.
        EXPECT_EQ(target_device_id(api, api.paths[path]), c.id) << c.what;
        EXPECT_TRUE(log.messages().empty()) << c.what;
    }
}

// An empty path is not a failure: the monitor keeps its place in the list and its size, so an id
// may be empty.
TEST(DetectMonitors, ListsAMonitorWithAnEmptyDevicePathUnderAnEmptyId) {
    ScriptedDisplayApi api;
    api.add_monitor(u"", u"\\\\.\\DISPLAY1", 640, 480);
    EXPECT_EQ(detect_displays(api).monitors, (Monitors{{"", {640, 480}}}));
}

TEST(SourceDeviceName, IsTheGdiNameUpToItsFirstZeroOrAllThirtyTwoUnits) {
    ScriptedDisplayApi api;
    const auto short_name = api.add_monitor(u"a", u"\\\\.\\DISPLAY1", 640, 480);
    // The prefix has 11 units, so 21 nines fill the 32 unit array and leave no room for a
    // terminating 0. Reading up to a 0 alone would run past the end.
    const auto full_name = api.add_monitor(u"b", u"\\\\.\\DISPLAY" + std::u16string(32 - 11, u'9'), 640, 480);
    EXPECT_EQ(source_device_name(api, api.paths[short_name]), "\\\\.\\DISPLAY1");
    EXPECT_EQ(source_device_name(api, api.paths[full_name]), "\\\\.\\DISPLAY" + std::string(21, '9'));
}

}  // namespace
}  // namespace veyra
