// The scripted display interface stands in for Windows in every display test, so the parts of
// its model that those tests lean on are checked here.
#include "scripted_display_api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace veyra::tests {
namespace {

// Drives an in-memory model of the Windows display functions and checks its answers for paths,
// modes, layouts, scaling and HDR. Each test builds its own ScriptedDisplayApi and adds monitors,
// which yields the indices used later. It then changes the model through a settings call, a
// supplied configuration or a device info packet, and reads the outcome back by other routes:
// queries, the public paths and modes arrays, accessors and the call log. Hooks and scripted
// failures must be in place before the call they are meant to steer. Table-driven tests start from
// a fresh model per row, so no row inherits another's state.
constexpr char16_t FIRST[] = u"\\\\.\\DISPLAY1";
constexpr char16_t SECOND[] = u"\\\\.\\DISPLAY2";

// The size field has to be filled in before the call, as Windows requires of this structure. A
// failed read is recorded with EXPECT rather than ASSERT because ASSERT needs a void function, so
// the caller goes on with whatever the struct holds and its own comparisons fail as well. The cast
// is needed because char16_t and wchar_t are distinct types, though both are 16 bits wide on
// Windows.
DEVMODEW read_current(ScriptedDisplayApi& api, const char16_t* device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EXPECT_TRUE(api.EnumDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device), ENUM_CURRENT_SETTINGS, &mode, 0));
    return mode;
}

// Only width and height are flagged in dmFields, so the zeros left in rate, position and
// orientation are not requests for zero. The flags pass straight through, which lets one helper
// serve a trial run with CDS_TEST, a stored change and a plain one with 0.
LONG change_size(ScriptedDisplayApi& api, const char16_t* device, DWORD width, DWORD height, DWORD flags) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device), &mode, nullptr, flags, nullptr);
}

TEST(ScriptedDisplayApi, BuildsOnePathWithASourceAndATargetModePerMonitorAndSharesTheSourceInAClone) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    const auto second = api.add_monitor(u"b", SECOND, 1280, 720);
    const auto clone = api.add_clone(first, u"c");

    // Two separate monitors bring a source and a target mode each, which makes four; the clone
    // adds a target mode but reuses the source mode, so three paths share five modes. The counts
    // are asserted because the loop below indexes by them.
    ASSERT_EQ(api.paths.size(), 3u);
    ASSERT_EQ(api.modes.size(), 5u);
    for (const auto index : {first, second, clone}) {
        const DISPLAYCONFIG_PATH_INFO& path = api.paths[index];
        // The bounds-checked at() turns an invalid mode index into a failed test instead of a read
        // past the end of the array.
        const DISPLAYCONFIG_MODE_INFO& source = api.modes.at(path.sourceInfo.modeInfoIdx);
        const DISPLAYCONFIG_MODE_INFO& target = api.modes.at(path.targetInfo.modeInfoIdx);
        EXPECT_EQ(source.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
        EXPECT_EQ(source.id, path.sourceInfo.id);
        EXPECT_EQ(target.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);
        EXPECT_EQ(target.id, path.targetInfo.id);
        EXPECT_EQ(target.targetMode.targetVideoSignalInfo.activeSize.cx, source.sourceMode.width);
    }
    // Sharing both the source id and the mode index means that a size written to that one source
    // mode holds for both monitors of the clone group. The target ids must still differ, or the
    // two monitors could not be addressed separately.
    EXPECT_EQ(api.paths[clone].sourceInfo.id, api.paths[first].sourceInfo.id);
    EXPECT_EQ(api.paths[clone].sourceInfo.modeInfoIdx, api.paths[first].sourceInfo.modeInfoIdx);
    EXPECT_NE(api.paths[clone].targetInfo.id, api.paths[first].targetInfo.id);
    EXPECT_NE(api.paths[second].sourceInfo.id, api.paths[first].sourceInfo.id);
}

TEST(ScriptedDisplayApi, ASuccessfulSettingsChangeIsWhatLaterReadsAndQueriesSee) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    api.add_monitor(u"b", SECOND, 1280, 720);

    EXPECT_EQ(change_size(api, FIRST, 1024, 768, CDS_TEST), DISP_CHANGE_SUCCESSFUL);  // a test changes nothing
    EXPECT_EQ(read_current(api, FIRST).dmPelsWidth, 1920u);

    EXPECT_EQ(change_size(api, FIRST, 1024, 768, CDS_UPDATEREGISTRY), DISP_CHANGE_SUCCESSFUL);
    const DEVMODEW now = read_current(api, FIRST);
    EXPECT_EQ(now.dmPelsWidth, 1024u);
    EXPECT_EQ(now.dmPelsHeight, 768u);
    // The settings call and the configuration records are two views of one state, so the new 1024
    // must show in the source mode too. The other monitor is read next to prove that the change
    // stayed with the named device.
    const DISPLAYCONFIG_MODE_INFO& source = api.modes[api.paths[first].sourceInfo.modeInfoIdx];
    EXPECT_EQ(source.sourceMode.width, 1024u);
    EXPECT_EQ(read_current(api, SECOND).dmPelsWidth, 1280u);

    // With this callable set, its return value decides the outcome of a settings call. It refuses
    // only the pairing of the second device with width 640, and the refused change must leave that
    // monitor at 1280.
    api.change_display_settings_result = [](std::u16string_view device, const DEVMODEW& mode) {
        return device == SECOND && mode.dmPelsWidth == 640 ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL;
    };
    EXPECT_EQ(change_size(api, SECOND, 640, 480, CDS_UPDATEREGISTRY), DISP_CHANGE_BADMODE);
    EXPECT_EQ(api.current_width(SECOND), 1280u);
    EXPECT_EQ(change_size(api, u"\\\\.\\DISPLAY9", 640, 480, 0), DISP_CHANGE_SUCCESSFUL);  // chosen by the callable

    // The log keeps the device name as it was passed, even for a device that no monitor was added
    // for, along with the mode sent.
    const DisplayCall last = api.calls().back();
    EXPECT_EQ(last.function, DisplayFunction::ChangeDisplaySettingsExW);
    EXPECT_EQ(last.device, u"\\\\.\\DISPLAY9");
    ASSERT_TRUE(last.devmode.has_value());
    // The DM_ constants are of signed type long while dmFields is unsigned, so the cast keeps the
    // comparison between like types.
    EXPECT_EQ(last.devmode->dmFields, static_cast<DWORD>(DM_PELSWIDTH | DM_PELSHEIGHT));
}

TEST(ScriptedDisplayApi, ASuppliedConfigurationThatSucceedsBecomesTheModel) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    // These are copies, so the edits below stay outside the model until a SetDisplayConfig call
    // succeeds with them.
    std::vector<DISPLAYCONFIG_PATH_INFO> paths = api.paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes = api.modes;
    modes[paths[first].sourceInfo.modeInfoIdx].sourceMode.width = 1600;
    modes[paths[first].sourceInfo.modeInfoIdx].sourceMode.height = 900;
    paths[first].targetInfo.scaling = DISPLAYCONFIG_SCALING_CENTERED;

    // A queue of answers: the first call fails and the second succeeds, with the same arrays. The
    // hook takes one entry per call and holds the vector by reference, so exactly two calls may be
    // made before it is cleared further down; a third would read the front of an empty vector.
    std::vector<LONG> results{ERROR_GEN_FAILURE, ERROR_SUCCESS};
    api.set_display_config_result = [&](const DisplayCall&) {
        const LONG result = results.front();
        results.erase(results.begin());
        return result;
    };
    const UINT32 supplied = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;
    // One path goes with two modes, its source and its target mode. After the failure the model
    // must still show 1920, which proves that the supplied arrays are adopted on success and not
    // merely on receipt.
    EXPECT_EQ(api.SetDisplayConfig(1, paths.data(), 2, modes.data(), supplied), ERROR_GEN_FAILURE);
    EXPECT_EQ(api.current_width(FIRST), 1920u);
    EXPECT_EQ(api.SetDisplayConfig(1, paths.data(), 2, modes.data(), supplied), ERROR_SUCCESS);
    EXPECT_EQ(api.current_width(FIRST), 1600u);
    EXPECT_EQ(api.current_height(FIRST), 900u);
    EXPECT_EQ(api.paths[first].targetInfo.scaling, DISPLAYCONFIG_SCALING_CENTERED);

    // Failed calls are logged too, so there are two records and index 1 is the one that succeeded.
    // The record holds the contents of the mode array as well as its count, which lets other tests
    // check what was sent.
    const auto calls = api.calls_to(DisplayFunction::SetDisplayConfig);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].flags, supplied);
    EXPECT_EQ(calls[1].path_count, 1u);
    EXPECT_EQ(calls[1].mode_count, 2u);
    ASSERT_EQ(calls[1].modes.size(), 2u);
    EXPECT_EQ(calls[1].modes[0].sourceMode.width, 1600u);

    // The topology form names no arrays and leaves the model alone.
    api.set_display_config_result = nullptr;
    EXPECT_EQ(api.SetDisplayConfig(0, nullptr, 0, nullptr, SDC_APPLY | SDC_TOPOLOGY_CLONE), ERROR_SUCCESS);
    EXPECT_TRUE(api.calls().back().path_array_null);
    EXPECT_EQ(api.current_width(FIRST), 1600u);
}

// Monitors connected but off: every path lists them, and a supplied topology turns monitors on
// and off as Windows documents it, refusing any other form and a desktop with none on.
TEST(ScriptedDisplayApi, ASuppliedTopologyTurnsConnectedMonitorsOnAndOff) {
    ScriptedDisplayApi api;
    const auto desk = api.add_monitor(u"a", FIRST, 1920, 1080);
    const auto tv = api.add_off_monitor(u"t", SECOND, 3840, 2160);
    // The last argument makes this target unavailable: it is listed among the paths but cannot be
    // turned on, unlike the TV, which is off yet connected.
    const auto unplugged = api.add_off_monitor(u"u", u"\\\\.\\DISPLAY3", 800, 600, false);
    // The returned values go on naming their monitors whether these are on or off. They must not
    // be used here as positions in api.paths, which shrinks to one entry once the desk monitor is
    // off while is_on(desk) still gets an answer.
    EXPECT_TRUE(api.is_on(desk));
    EXPECT_FALSE(api.is_on(tv));
    EXPECT_FALSE(api.is_on(unplugged));

    // Follows the Windows order: ask for the buffer sizes, allocate, then query. The query writes
    // back how many entries it filled, so the paths are cut to that count. The modes are fetched
    // because the call needs somewhere to put them and are then dropped, since a supplied topology
    // carries none.
    const auto query = [&](UINT32 flags) {
        UINT32 path_count = 0;
        UINT32 mode_count = 0;
        EXPECT_EQ(api.GetDisplayConfigBufferSizes(flags, &path_count, &mode_count), ERROR_SUCCESS);
        std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
        std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
        EXPECT_EQ(api.QueryDisplayConfig(flags, &path_count, paths.data(), &mode_count, modes.data(), nullptr),
                  ERROR_SUCCESS);
        paths.resize(path_count);
        return paths;
    };
    EXPECT_EQ(query(QDC_ONLY_ACTIVE_PATHS).size(), 1u);
    // The active path first, then the eight other pairings of three targets and three sources.
    const std::vector<DISPLAYCONFIG_PATH_INFO> all = query(QDC_ALL_PATHS);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0].flags, UINT32{DISPLAYCONFIG_PATH_ACTIVE});
    // The search skips entry 0, the active path, and dereferences the result without a check, so
    // callers must ask for a pairing that is listed as inactive. Asking for the desk target on
    // source 0 would not meet that.
    const auto inactive_of = [&](UINT32 target, UINT32 source) {
        return *std::find_if(all.begin() + 1, all.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
            return path.targetInfo.id == target && path.sourceInfo.id == source;
        });
    };
    // Target ids count up from FIRST_TARGET_ID in the order the monitors were added, so the TV,
    // added second, is one above it.
    const UINT32 tv_target = ScriptedDisplayApi::FIRST_TARGET_ID + 1;
    const DISPLAYCONFIG_PATH_INFO tv_path = inactive_of(tv_target, 1);
    EXPECT_EQ(tv_path.flags, 0u);
    EXPECT_EQ(tv_path.sourceInfo.modeInfoIdx, DISPLAYCONFIG_PATH_MODE_IDX_INVALID);
    EXPECT_TRUE(tv_path.targetInfo.targetAvailable);
    EXPECT_FALSE(inactive_of(ScriptedDisplayApi::FIRST_TARGET_ID + 2, 2).targetInfo.targetAvailable);

    // Works on its by-value argument, so the queried paths stay as they were. Both mode indices
    // are invalidated because a supplied topology comes without a mode array for them to point
    // into.
    const auto topology = [](std::vector<DISPLAYCONFIG_PATH_INFO> paths) {
        for (DISPLAYCONFIG_PATH_INFO& path : paths) {
            path.flags = DISPLAYCONFIG_PATH_ACTIVE;
            path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
            path.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        }
        return paths;
    };
    constexpr UINT32 SUPPLY = SDC_APPLY | SDC_TOPOLOGY_SUPPLIED;
    // The valid request for desk and TV, used later to turn the TV on. The two variants below are
    // copies that each spoil one property, so a refusal can be put down to that property alone.
    std::vector<DISPLAYCONFIG_PATH_INFO> both = topology({all[0], tv_path});
    std::vector<DISPLAYCONFIG_PATH_INFO> flagless = both;
    flagless[1].flags = 0;
    std::vector<DISPLAYCONFIG_PATH_INFO> indexed = both;
    indexed[1].targetInfo.modeInfoIdx = 0;
    // Both targets are paired with source 0, which would amount to a clone, where this form
    // expects a separate source for each path.
    std::vector<DISPLAYCONFIG_PATH_INFO> one_source = topology({all[0], inactive_of(tv_target, 0)});
    std::vector<DISPLAYCONFIG_PATH_INFO> not_connected =
        topology({inactive_of(ScriptedDisplayApi::FIRST_TARGET_ID + 2, 2)});
    // A genuine mode taken from the model, so that the refusal of the last row comes from passing
    // a mode array at all and not from bad contents.
    DISPLAYCONFIG_MODE_INFO mode = api.modes[0];
    // Points at the vectors instead of holding them, because the rows of an initializer list are
    // const while SetDisplayConfig takes pointers to non-const arrays. The vectors must outlive
    // the loop.
    struct Refused {
        const char* what;
        std::vector<DISPLAYCONFIG_PATH_INFO>* paths;
        bool with_mode;
    };
    std::vector<DISPLAYCONFIG_PATH_INFO> none;
    for (const Refused& refused :
         {Refused{"no monitor on", &none, false}, Refused{"a path not flagged active", &flagless, false},
          Refused{"a mode index", &indexed, false}, Refused{"two on one source", &one_source, false},
          Refused{"a target not connected", &not_connected, false}, Refused{"a mode array", &both, true}}) {
        SCOPED_TRACE(refused.what);
        EXPECT_EQ(api.SetDisplayConfig(static_cast<UINT32>(refused.paths->size()), refused.paths->data(),
                                       refused.with_mode ? 1 : 0, refused.with_mode ? &mode : nullptr, SUPPLY),
                  ERROR_INVALID_PARAMETER);
        // All rows run against the same model, so this also guarantees that the next row starts
        // from the same state: desk on, TV off.
        EXPECT_TRUE(api.is_on(desk));
        EXPECT_FALSE(api.is_on(tv));
    }

    // On: the TV at the size it last had, right of the desk monitor, on its own source.
    ASSERT_EQ(api.SetDisplayConfig(2, both.data(), 0, nullptr, SUPPLY), ERROR_SUCCESS);
    EXPECT_TRUE(api.is_on(tv));
    ASSERT_EQ(query(QDC_ONLY_ACTIVE_PATHS).size(), 2u);
    EXPECT_EQ(api.current_width(SECOND), 3840u);
    EXPECT_EQ(api.current_position(tv).x, 1920);
    EXPECT_EQ(read_current(api, SECOND).dmPelsHeight, 2160u);

    // The desk monitor off: the TV alone, now the main one at (0, 0); the desk keeps its size for
    // when it comes back.
    std::vector<DISPLAYCONFIG_PATH_INFO> tv_only = topology({query(QDC_ONLY_ACTIVE_PATHS)[1]});
    // The path supplied is entry 1 of the active query, the TV, since the desk monitor is listed
    // first. Leaving the desk path out of the array is what turns that monitor off.
    ASSERT_EQ(api.SetDisplayConfig(1, tv_only.data(), 0, nullptr, SUPPLY), ERROR_SUCCESS);
    EXPECT_FALSE(api.is_on(desk));
    EXPECT_EQ(api.current_position(tv).x, 0);
    EXPECT_EQ(api.paths.size(), 1u);
    // The order has flipped: the TV is now entry 0 of the active paths. The desk path comes from
    // the query made at the start, which still works because topology() overwrites its flag and
    // mode indices and leaves the ids that matter.
    std::vector<DISPLAYCONFIG_PATH_INFO> desk_back = topology({query(QDC_ONLY_ACTIVE_PATHS)[0], all[0]});
    ASSERT_EQ(api.SetDisplayConfig(2, desk_back.data(), 0, nullptr, SUPPLY), ERROR_SUCCESS);
    EXPECT_TRUE(api.is_on(desk));
    EXPECT_EQ(api.current_width(FIRST), 1920u);
    // The TV keeps (0, 0) and is 3840 wide, so the returning desk monitor is placed at x = 3840
    // and not at its former 0.
    EXPECT_EQ(api.current_position(desk).x, 3840);
}

// A monitor that lists its modes behaves as Windows documents it: the settings call refuses
// what is not listed, and a supplied configuration takes the nearest listed mode when changes
// are allowed. Each row starts from a 1920 x 1080 monitor at 60 Hz that also lists 144 Hz and
// 1280 x 720 at 60 Hz, and states the result and what the monitor runs at afterwards.
// Windows takes no desktop whose monitors overlap or leave a gap: it says yes and moves them.
TEST(ScriptedDisplayApi, ADesktopThatOverlapsOrLeavesAGapIsTakenButMoved) {
    constexpr char16_t THIRD[] = u"\\\\.\\DISPLAY3";
    struct Case {
        const char* what;
        std::vector<POINTL> asked;  // for the three monitors of 1920 x 1080, 1280 x 720, 1920 x 1080
        std::vector<POINTL> standing;
    };
    // In the gap row the second monitor starts at 1921, one pixel past the first's right edge at
    // 1920, while the third ends at x = 0 and so touches the first. In the overlap row the second
    // spans 1000 to 2280 and the third reaches 3840, so the second goes to x = 3840. In the last
    // row the third ends at 1925 + 1920 = 3845, which becomes the second's x, with y = 5 taken
    // from the third.
    const Case cases[] = {
        {"a row, the main one in the middle", {{0, 0}, {-1280, 360}, {1920, 0}}, {{0, 0}, {-1280, 360}, {1920, 0}}},
        {"corners in common, and one reached only through another",
         {{0, 0}, {1920, 1080}, {3200, 1800}},
         {{0, 0}, {1920, 1080}, {3200, 1800}}},
        {"a gap: that one goes right of the rest, level with the top of the rightmost",
         {{0, 0}, {1921, 0}, {-1920, 500}},
         {{0, 0}, {1920, 0}, {-1920, 500}}},
        {"an overlap: the later one moves", {{0, 0}, {1000, 200}, {1920, 0}}, {{0, 0}, {3840, 0}, {1920, 0}}},
        {"none at (0, 0): the first stays", {{5, 5}, {100, 100}, {1925, 5}}, {{5, 5}, {3845, 5}, {1925, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through a supplied configuration, and through staged moves and their commit.
        for (const bool staged : {false, true}) {
            // A fresh model for each route, so that the staged run does not start from a layout
            // the supplied run has already corrected.
            ScriptedDisplayApi api;
            api.add_monitor(u"a", FIRST, 1920, 1080);
            api.add_monitor(u"b", SECOND, 1280, 720);
            api.add_monitor(u"c", THIRD, 1920, 1080);
            if (staged) {
                const char16_t* devices[] = {FIRST, SECOND, THIRD};
                for (std::size_t i = 0; i < 3; ++i) {
                    DEVMODEW mode{};
                    mode.dmSize = sizeof mode;
                    // Position is the only field flagged, so the zero width and height in the
                    // struct are not taken as a requested size.
                    mode.dmFields = DM_POSITION;
                    mode.dmPosition = c.asked[i];
                    // CDS_NORESET together with CDS_UPDATEREGISTRY stores the position without
                    // applying it, so the desktop is not rearranged after each single move.
                    ASSERT_EQ(api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(devices[i]), &mode, nullptr,
                                                           CDS_UPDATEREGISTRY | CDS_NORESET, nullptr),
                              DISP_CHANGE_SUCCESSFUL);
                }
                // A null device and null mode apply what was staged. The layout is therefore
                // settled once with the three positions known, which is what makes this route
                // comparable with a single supplied configuration.
                ASSERT_EQ(api.ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
            } else {
                std::vector<DISPLAYCONFIG_PATH_INFO> paths = api.paths;
                std::vector<DISPLAYCONFIG_MODE_INFO> modes = api.modes;
                for (std::size_t i = 0; i < 3; ++i) {
                    // A desktop's position lives in its source mode. None of these monitors is a
                    // clone, so the three indices differ and no write overwrites another.
                    modes.at(paths[i].sourceInfo.modeInfoIdx).sourceMode.position = c.asked[i];
                }
                ASSERT_EQ(api.SetDisplayConfig(3, paths.data(), static_cast<UINT32>(modes.size()), modes.data(),
                                               SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES),
                          ERROR_SUCCESS);
            }
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(api.current_position(i).x, c.standing[i].x) << i << (staged ? " staged" : " supplied");
                EXPECT_EQ(api.current_position(i).y, c.standing[i].y) << i << (staged ? " staged" : " supplied");
                // The accessor and the public mode array must agree on the corrected position,
                // since code under test may copy the array and send it back.
                EXPECT_EQ(api.modes.at(api.paths[i].sourceInfo.modeInfoIdx).sourceMode.position.x, c.standing[i].x);
            }
        }
    }
    // A mode change that makes two desktops overlap moves the later one too.
    ScriptedDisplayApi api;
    api.add_monitor(u"a", FIRST, 1280, 720);
    api.add_monitor(u"b", SECOND, 1280, 720);
    // The first monitor grows from 1280 to 1920 wide and would cover its neighbour, which
    // therefore has to move to the new right edge at 1920.
    EXPECT_EQ(change_size(api, FIRST, 1920, 1080, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(api.current_position(1).x, 1920);
    EXPECT_EQ(api.current_position(1).y, 0);
}

TEST(ScriptedDisplayApi, AMonitorRunsOnlyAtTheModesItLists) {
    struct Running {
        UINT32 width, height, hz;
        DISPLAYCONFIG_ROTATION rotation;
    };
    // std::function is needed because the rows hold closures of two unrelated types, one from each
    // maker below, behind the same signature.
    struct Case {
        const char* what;
        std::function<LONG(ScriptedDisplayApi&, std::size_t path)> change;
        LONG result;
        Running after;
    };
    // Builds a change to be run later. Everything is captured by value because the arguments are
    // gone by the time the loop calls the closure. The path index is ignored, since a settings
    // call addresses the monitor by device name.
    const auto settings = [](DWORD width, DWORD height, std::optional<DWORD> hz, std::optional<DWORD> orientation) {
        return [=](ScriptedDisplayApi& api, std::size_t) {
            // Starting from the current mode leaves a real rate of 60 in the struct even when none
            // is asked for. Without DM_DISPLAYFREQUENCY that value is not a request, and the model
            // picks a rate listed for the size.
            DEVMODEW mode = read_current(api, FIRST);
            mode.dmPelsWidth = width;
            mode.dmPelsHeight = height;
            mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
            if (hz) {
                mode.dmDisplayFrequency = *hz;
                mode.dmFields |= DM_DISPLAYFREQUENCY;
            }
            if (orientation) {
                mode.dmDisplayOrientation = *orientation;
                mode.dmFields |= DM_DISPLAYORIENTATION;
            }
            return api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(FIRST), &mode, nullptr, CDS_UPDATEREGISTRY,
                                                nullptr);
        };
    };
    // The queried records with a new source size, refresh rate (target mode made invalid) and rotation.
    const auto supplied = [](UINT32 width, UINT32 height, std::optional<UINT32> hz, DISPLAYCONFIG_ROTATION rotation,
                             UINT32 flags) {
        return [=](ScriptedDisplayApi& api, std::size_t path) {
            std::vector<DISPLAYCONFIG_PATH_INFO> paths = api.paths;
            std::vector<DISPLAYCONFIG_MODE_INFO> modes = api.modes;
            modes[paths[path].sourceInfo.modeInfoIdx].sourceMode.width = width;
            modes[paths[path].sourceInfo.modeInfoIdx].sourceMode.height = height;
            if (hz) {
                // The rate also stands in the target mode as its vertical sync frequency.
                // Invalidating the index detaches that old value, so the rate written on the path
                // is the one that counts.
                paths[path].targetInfo.refreshRate = {*hz, 1};
                paths[path].targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
            }
            paths[path].targetInfo.rotation = rotation;
            return api.SetDisplayConfig(static_cast<UINT32>(paths.size()), paths.data(),
                                        static_cast<UINT32>(modes.size()), modes.data(), flags);
        };
    };
    // The two flag sets differ in SDC_ALLOW_CHANGES alone, which decides between taking the
    // nearest listed mode and refusing.
    constexpr UINT32 ALLOWING = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;
    constexpr UINT32 EXACT = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY;
    constexpr auto IDENTITY = DISPLAYCONFIG_ROTATION_IDENTITY;
    constexpr auto ROTATE90 = DISPLAYCONFIG_ROTATION_ROTATE90;
    const Running unchanged{1920, 1080, 60, IDENTITY};
    // A request for 120 Hz lies 60 from 60 Hz but 24 from 144 Hz, so 144 is taken. For 1280 x 720
    // at 144 Hz the size wins over the rate, and 60 is the one rate listed for it. Portrait 1080 x
    // 1920 matches the listed 1920 x 1080 once its sides are swapped back; 1920 x 1080 turned by
    // 90 degrees would need a listed 1080 x 1920 and is refused.
    const Case cases[] = {
        {"settings: a listed rate",
         settings(1920, 1080, 144, std::nullopt),
         DISP_CHANGE_SUCCESSFUL,
         {1920, 1080, 144, IDENTITY}},
        {"settings: an unlisted rate", settings(1920, 1080, 75, std::nullopt), DISP_CHANGE_BADMODE, unchanged},
        {"settings: an unlisted size", settings(1600, 900, std::nullopt, std::nullopt), DISP_CHANGE_BADMODE, unchanged},
        {"settings: a size listed only at 60 Hz keeps no other rate", settings(1280, 720, 144, std::nullopt),
         DISP_CHANGE_BADMODE, unchanged},
        {"settings: a size without a rate takes one that is listed for it",
         settings(1280, 720, std::nullopt, std::nullopt),
         DISP_CHANGE_SUCCESSFUL,
         {1280, 720, 60, IDENTITY}},
        {"settings: turned to portrait, with the desktop's sides swapped",
         settings(1080, 1920, 60, DMDO_90),
         DISP_CHANGE_SUCCESSFUL,
         {1080, 1920, 60, ROTATE90}},
        {"settings: turned without swapping the sides", settings(1920, 1080, 60, DMDO_90), DISP_CHANGE_BADMODE,
         unchanged},
        {"supplied: a listed rate",
         supplied(1920, 1080, 144, IDENTITY, EXACT),
         ERROR_SUCCESS,
         {1920, 1080, 144, IDENTITY}},
        {"supplied: portrait",
         supplied(1080, 1920, std::nullopt, ROTATE90, EXACT),
         ERROR_SUCCESS,
         {1080, 1920, 60, ROTATE90}},
        {"supplied: an unlisted rate is refused without SDC_ALLOW_CHANGES", supplied(1920, 1080, 75, IDENTITY, EXACT),
         ERROR_BAD_CONFIGURATION, unchanged},
        {"supplied: with it the nearest rate is taken and 0 returned",
         supplied(1920, 1080, 120, IDENTITY, ALLOWING),
         ERROR_SUCCESS,
         {1920, 1080, 144, IDENTITY}},
        {"supplied: the nearest size comes first",
         supplied(1280, 720, 144, IDENTITY, ALLOWING),
         ERROR_SUCCESS,
         {1280, 720, 60, IDENTITY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi api;
        const auto path = api.add_monitor(u"a", FIRST, 1920, 1080);
        api.set_supported_modes(path, {{1920, 1080, {60, 1}}, {1920, 1080, {144, 1}}, {1280, 720, {60, 1}}});
        // A mismatch here does not stop the row, so the state after the call is still compared.
        // For refused rows that state must be the starting one.
        EXPECT_EQ(c.change(api, path), c.result);

        const DEVMODEW now = read_current(api, FIRST);
        EXPECT_EQ(now.dmPelsWidth, c.after.width);
        EXPECT_EQ(now.dmPelsHeight, c.after.height);
        EXPECT_EQ(now.dmDisplayFrequency, c.after.hz);
        EXPECT_EQ(now.dmDisplayOrientation,
                  c.after.rotation == ROTATE90 ? static_cast<DWORD>(DMDO_90) : static_cast<DWORD>(DMDO_DEFAULT));
        // The records a query returns say the same, with a valid target mode of the monitor's own size.
        const DISPLAYCONFIG_PATH_INFO& record = api.paths[path];
        EXPECT_EQ(record.targetInfo.refreshRate.Numerator, c.after.hz);
        EXPECT_EQ(record.targetInfo.refreshRate.Denominator, 1u);
        EXPECT_EQ(record.targetInfo.rotation, c.after.rotation);
        EXPECT_EQ(api.modes.at(record.sourceInfo.modeInfoIdx).sourceMode.width, c.after.width);
        // Guards the indexing on the next line: the invalid index is the largest 32-bit value and
        // so fails this check, which also shows that the model has rebuilt a target mode after the
        // request invalidated it.
        ASSERT_LT(record.targetInfo.modeInfoIdx, api.modes.size());
        const DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal =
            api.modes[record.targetInfo.modeInfoIdx].targetMode.targetVideoSignalInfo;
        EXPECT_EQ(signal.vSyncFreq.Numerator, c.after.hz);
        // The signal describes the panel, not the turned desktop. At 1080 x 1920 and 90 degrees
        // the panel still scans out 1920 across, which is the desktop's height.
        EXPECT_EQ(signal.activeSize.cx, c.after.rotation == ROTATE90 ? c.after.height : c.after.width);
    }
}

// In a clone group every monitor shows the one source: each may run at its own rate, and the
// settings call, which names the source, must find its mode listed by all of them.
TEST(ScriptedDisplayApi, TheMonitorsOfACloneGroupKeepTheirOwnRates) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    const auto clone = api.add_clone(first, u"b");
    api.set_supported_modes(first, {{1920, 1080, {60, 1}}, {1920, 1080, {144, 1}}});
    api.set_supported_modes(clone, {{1920, 1080, {60000, 1001}}, {1920, 1080, {75, 1}}});
    EXPECT_EQ(api.current_refresh(clone).Numerator, 60000u);  // its first mode of the size

    std::vector<DISPLAYCONFIG_PATH_INFO> paths = api.paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes = api.modes;
    // Rates belong to the paths' targets, so the two paths can ask for different ones although
    // they share a source mode. Both target indices are invalidated so that these rates are the
    // ones used.
    paths[first].targetInfo.refreshRate = {144, 1};
    paths[first].targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
    paths[clone].targetInfo.refreshRate = {75, 1};
    paths[clone].targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
    ASSERT_EQ(api.SetDisplayConfig(2, paths.data(), static_cast<UINT32>(modes.size()), modes.data(),
                                   SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY),
              ERROR_SUCCESS);
    EXPECT_EQ(api.current_refresh(first).Numerator, 144u);
    EXPECT_EQ(api.current_refresh(clone).Numerator, 75u);

    // The first monitor lists 144 Hz but its clone does not, so the settings call has to refuse
    // it, even though the first was running at 144 a moment ago by way of a supplied
    // configuration.
    DEVMODEW mode = read_current(api, FIRST);
    mode.dmDisplayFrequency = 144;
    mode.dmFields = DM_DISPLAYFREQUENCY;
    EXPECT_EQ(api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(FIRST), &mode, nullptr, 0, nullptr),
              DISP_CHANGE_BADMODE);
    mode.dmDisplayFrequency = 60;  // 59.94 Hz counts as 60
    EXPECT_EQ(api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(FIRST), &mode, nullptr, 0, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(api.current_refresh(first).Numerator, 60u);
    EXPECT_EQ(api.current_refresh(clone).Numerator, 60000u);
    // The clone must run at its own exact fraction, 60000/1001, and not at the 60/1 that the other
    // monitor took from the same call.
    EXPECT_EQ(api.current_refresh(clone).Denominator, 1001u);
}

// A scaling or HDR request for a path's source or target, and what the model answered.
template <class Packet>
std::pair<LONG, Packet> get_info(ScriptedDisplayApi& api, const LUID& adapter, UINT32 id) {
    // The packet type selects the request. The model gets a pointer to the header alone and writes
    // its answer into the packet around it, so the returned packet is meaningful only when the
    // result is ERROR_SUCCESS.
    Packet packet = device_info_request<Packet>(adapter, id);
    const LONG result = api.DisplayConfigGetDeviceInfo(&packet.header);
    return {result, packet};
}

// Addresses the request to the path's source half, since that is where scaling is kept. The caller
// gets the model's result unchanged and decides whether a refusal was expected.
LONG set_step(ScriptedDisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path, INT32 step) {
    auto packet = device_info_request<SetDpiScale>(path.sourceInfo.adapterId, path.sourceInfo.id);
    packet.step = step;
    return api.DisplayConfigSetDeviceInfo(&packet.header);
}

// Scaling belongs to a source: the monitors of a clone group share it. The set request takes a
// step within the range; a mode change may move the range, since the recommended value moves.
TEST(ScriptedDisplayApi, ScalingIsPerSourceAndTheSetRequestTakesAStepWithinItsRange) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 3840, 2160);
    const auto clone = api.add_clone(first, u"b");
    const auto second = api.add_monitor(u"c", SECOND, 1920, 1080);
    // The values are minimum, current and maximum. The current one lies far outside -2 to 3 here,
    // and the read below must return it as it stands, not clamped to the range.
    api.set_scale(first, {-2, 1234568, 3});
    const auto source_of = [&](std::size_t path) {
        return std::pair{api.paths[path].sourceInfo.adapterId, api.paths[path].sourceInfo.id};
    };

    // The scale was set by way of the first monitor and is read by way of its clone; the same
    // values come back because both paths name one source.
    auto [result, read] = get_info<GetDpiScale>(api, source_of(clone).first, source_of(clone).second);
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(read.minimum, -2);
    EXPECT_EQ(read.current, 1234568);
    EXPECT_EQ(read.maximum, 3);
    EXPECT_EQ(get_info<GetDpiScale>(api, source_of(second).first, source_of(second).second).second.maximum, 0);

    EXPECT_EQ(set_step(api, api.paths[clone], 1), ERROR_SUCCESS);
    EXPECT_EQ(api.scale(first).current, 1);
    // The range is -2 to 3, so 4 and -3 are the nearest steps beyond either end. Both refusals
    // must leave the step at 1.
    EXPECT_EQ(set_step(api, api.paths[first], 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(set_step(api, api.paths[first], -3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(api.scale(first).current, 1);
    EXPECT_EQ(api.scale(second).current, 1234568);  // the default: nothing stored
    // The refused request for -3 is still the last call in the log: reading the scale through the
    // accessor in between adds no entry.
    const std::optional<SetDpiScale> sent = api.calls().back().packet_as<SetDpiScale>();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->step, -3);

    // A request built from the target's half, or of another size, names no source.
    const DISPLAYCONFIG_PATH_INFO& path = api.paths[first];
    EXPECT_EQ((get_info<GetDpiScale>(api, path.targetInfo.adapterId, path.targetInfo.id).first),
              ERROR_INVALID_PARAMETER);
    auto short_request = device_info_request<GetDpiScale>(path.sourceInfo.adapterId, path.sourceInfo.id);
    // The header still asks for GetDpiScale but now gives the size of a different packet, so type
    // and size disagree.
    short_request.header.size = sizeof(SetDpiScale);
    EXPECT_EQ(api.DisplayConfigGetDeviceInfo(&short_request.header), ERROR_INVALID_PARAMETER);

    // At 1920 x 1080 the recommended value is one step lower, and the range with it.
    api.scale_at_size = [](UINT32 width, UINT32, const ScriptedDisplayApi::Scale& before) {
        return width == 1920 ? ScriptedDisplayApi::Scale{-1, before.current, 1} : before;
    };
    // The hook returns the range -1 to 1 for a width of 1920 and carries the current step over.
    // Step 2, which fitted the former range of -2 to 3, is then out of range.
    EXPECT_EQ(change_size(api, FIRST, 1920, 1080, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ((get_info<GetDpiScale>(api, source_of(first).first, source_of(first).second).second.minimum), -1);
    EXPECT_EQ(set_step(api, path, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(api.scale(first).maximum, 1);
    // This source is also 1920 wide, so the hook would have given it a minimum of -1 had it been
    // applied. The 0 shows that it is consulted only where the size changed.
    EXPECT_EQ(api.scale(second).minimum, 0);  // a source whose size stayed keeps its steps
}

TEST(ScriptedDisplayApi, HdrIsReadInBothFormsAndSwitchedByEitherSetRequest) {
    // The script runs after the HDR state is set and before the request, which is where a row
    // plants a refusal, an ignored request or a lacking function. The result and the state
    // afterwards are separate fields because a call may report success and change nothing.
    struct Case {
        const char* what;
        ScriptedDisplayApi::Hdr hdr;
        std::function<void(ScriptedDisplayApi&, std::size_t path)> script;
        DISPLAYCONFIG_DEVICE_INFO_TYPE set_type;
        bool enable;
        LONG set_result;
        bool on_after;
        UINT32 hz_after;
    };
    const auto nothing = [](ScriptedDisplayApi&, std::size_t) {};
    // The members are given in order: supported, on, whether the newer requests are known, and the
    // rate the monitor moves to when HDR switches. Leaving out the third means the newer requests
    // are known.
    const ScriptedDisplayApi::Hdr off{true, false};
    const ScriptedDisplayApi::Hdr older_only{true, false, false};
    const ScriptedDisplayApi::Hdr moving{true, false, true, DISPLAYCONFIG_RATIONAL{120, 1}};
    const Case cases[] = {
        {"the newer request switches it on", off, nothing, SetHdrState::TYPE, true, ERROR_SUCCESS, true, 60},
        {"the older request too", off, nothing, SetAdvancedColorState::TYPE, true, ERROR_SUCCESS, true, 60},
        {"and off again", {true, true}, nothing, SetHdrState::TYPE, false, ERROR_SUCCESS, false, 60},
        {"a monitor without HDR refuses", {}, nothing, SetHdrState::TYPE, true, ERROR_NOT_SUPPORTED, false, 60},
        {"before 24H2 the newer request is unknown", older_only, nothing, SetHdrState::TYPE, true, ERROR_NOT_SUPPORTED,
         false, 60},
        {"and the older one works", older_only, nothing, SetAdvancedColorState::TYPE, true, ERROR_SUCCESS, true, 60},
        {"a monitor that refuses", off,
         [](ScriptedDisplayApi& api, std::size_t path) {
             api.fail_request(path, SetHdrState::TYPE, ERROR_GEN_FAILURE);
         },
         SetHdrState::TYPE, true, ERROR_GEN_FAILURE, false, 60},
        {"one that says yes and changes nothing", off,
         [](ScriptedDisplayApi& api, std::size_t path) { api.ignore_request(path, SetAdvancedColorState::TYPE); },
         SetAdvancedColorState::TYPE, true, ERROR_SUCCESS, false, 60},
        {"one whose rate moves when HDR switches", moving, nothing, SetHdrState::TYPE, true, ERROR_SUCCESS, true, 120},
        {"and stays when it does not", moving, nothing, SetHdrState::TYPE, false, ERROR_SUCCESS, false, 60},
        {"the model lacks the set function", off,
         [](ScriptedDisplayApi& api, std::size_t) { api.lacks_set_device_info = true; }, SetHdrState::TYPE, true,
         ERROR_PROC_NOT_FOUND, false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi api;
        // A plain monitor at index 0 that no request is aimed at. Its rate is checked after the
        // switch, to catch a change that lands on the wrong path.
        api.add_monitor(u"a", FIRST, 1920, 1080);
        const auto path = api.add_monitor(u"b", SECOND, 3840, 2160);
        api.set_hdr(path, c.hdr);
        c.script(api, path);
        EXPECT_EQ(api.has_set_device_info(), !api.lacks_set_device_info);
        const LUID adapter = api.paths[path].targetInfo.adapterId;
        const UINT32 target = api.paths[path].targetInfo.id;

        LONG result = ERROR_SUCCESS;
        // The two set requests are different packet types with differently named bits, so each
        // needs its own branch; the result is then judged in the same way.
        if (c.set_type == SetHdrState::TYPE) {
            auto packet = device_info_request<SetHdrState>(adapter, target);
            packet.bits.enableHdr = c.enable;
            result = api.DisplayConfigSetDeviceInfo(&packet.header);
        } else {
            auto packet = device_info_request<SetAdvancedColorState>(adapter, target);
            packet.bits.enableAdvancedColor = c.enable;
            result = api.DisplayConfigSetDeviceInfo(&packet.header);
        }
        EXPECT_EQ(result, c.set_result);
        // The attempt is logged in every row, including those that are refused and the one where
        // the function itself is lacking.
        EXPECT_EQ(api.calls().back().function, DisplayFunction::DisplayConfigSetDeviceInfo);
        EXPECT_EQ(api.hdr(path).on, c.on_after);
        EXPECT_EQ(api.current_refresh(path).Numerator, c.hz_after);
        // The path record has to follow the accessor. In the row that moves to 120 Hz a stale 60
        // here would be sent back by code that copies the queried paths.
        EXPECT_EQ(api.paths[path].targetInfo.refreshRate.Numerator, c.hz_after);
        EXPECT_EQ(api.current_refresh(0).Numerator, 60u);

        // Both reads tell the state, each in its own form; the newer one only where it is known.
        const auto [newer_result, newer] = get_info<GetAdvancedColorInfo2>(api, adapter, target);
        // Whether the newer read works depends on what the system knows, not on the monitor: a
        // monitor without HDR still answers it and reports HDR as unsupported.
        if (c.hdr.newer_requests) {
            ASSERT_EQ(newer_result, ERROR_SUCCESS);
            EXPECT_EQ(newer.bits.highDynamicRangeSupported, c.hdr.supported);
            EXPECT_EQ(newer.activeColorMode, c.on_after ? 2u : 0u);
        } else {
            EXPECT_EQ(newer_result, ERROR_NOT_SUPPORTED);
        }
        const auto [older_result, older] = get_info<GetAdvancedColorInfo>(api, adapter, target);
        ASSERT_EQ(older_result, ERROR_SUCCESS);
        EXPECT_EQ(older.bits.advancedColorSupported, c.hdr.supported);
        EXPECT_EQ(older.bits.advancedColorEnabled, c.on_after);
        // HDR belongs to the target: the source's half names nothing.
        EXPECT_EQ((get_info<GetAdvancedColorInfo>(api, adapter, api.paths[path].sourceInfo.id).first),
                  ERROR_INVALID_PARAMETER);
    }

    // A chosen failure of a read.
    ScriptedDisplayApi api;
    const auto path = api.add_monitor(u"a", FIRST, 1920, 1080);
    // A failure is tied to one path and one request type. The newer colour read fails here while
    // the older one for the same target still succeeds. The scaling request is also scripted by
    // path, although it is addressed to the path's source.
    api.fail_request(path, GetAdvancedColorInfo2::TYPE, ERROR_INVALID_PARAMETER);
    api.fail_request(path, GetDpiScale::TYPE, ERROR_ACCESS_DENIED);
    const DISPLAYCONFIG_PATH_INFO& info = api.paths[path];
    EXPECT_EQ((get_info<GetAdvancedColorInfo2>(api, info.targetInfo.adapterId, info.targetInfo.id).first),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ((get_info<GetAdvancedColorInfo>(api, info.targetInfo.adapterId, info.targetInfo.id).first),
              ERROR_SUCCESS);
    EXPECT_EQ((get_info<GetDpiScale>(api, info.sourceInfo.adapterId, info.sourceInfo.id).first), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace veyra::tests
