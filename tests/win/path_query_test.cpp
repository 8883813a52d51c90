/*
 * Checks the query that fetches the active display paths and their modes in two steps: ask for the
 * buffer sizes, then fill arrays of that size. The tests set the scripted display's counts and
 * results, then look at the returned snapshot, the arguments of both calls and the log. A failure
 * in either step gives no snapshot and one log line, without a second attempt. An empty snapshot,
 * in contrast, is a success.
 */
#include "display/path_query_win.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "log_capture.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"

namespace veyra {
namespace {

using tests::DisplayFunction;
using tests::LogCapture;
using tests::ScriptedDisplayApi;
using Names = std::vector<std::string>;

// The Windows records have no operator==, so their bytes are compared. The size check comes first
// to keep memcmp inside both arrays, and empty vectors skip it because their data() may be null.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Gives two paths and four modes, a source and a target mode for each monitor. The counts in the
// tests below rest on this.
void add_two_monitors(ScriptedDisplayApi& api) {
    api.add_monitor(tests::monitor_device_path(u"AAA0001", u"1&1&0&UID4352"), u"\\\\.\\DISPLAY1", 1920, 1080);
    api.add_monitor(tests::monitor_device_path(u"BBB0002", u"1&1&0&UID4353"), u"\\\\.\\DISPLAY2", 1280, 1024);
}

TEST(QueryDisplayPaths, SizesThenQueriesActivePathsAndKeepsTheRecordsAsWritten) {
    const LogCapture log;
    ScriptedDisplayApi api;
    add_two_monitors(api);
    // The records travel as Windows wrote them, also ones that make no sense.
    api.modes[0].infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    // Only four modes exist, so this index points nowhere. The query must hand it on unchanged,
    // which means that users of a snapshot have to check the indexes themselves.
    api.paths[1].sourceInfo.modeInfoIdx = 77;

    const auto snapshot = query_display_paths(api);

    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(same_bytes(snapshot->paths, api.paths));
    EXPECT_TRUE(same_bytes(snapshot->modes, api.modes));
    EXPECT_EQ(api.function_names(), (Names{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"}));
    const auto& sizing = api.calls()[0];
    const auto& query = api.calls()[1];
    // Both calls must use the same flags, or the sizes would be those of another set of paths.
    EXPECT_EQ(sizing.flags, QDC_ONLY_ACTIVE_PATHS);
    EXPECT_EQ(query.flags, QDC_ONLY_ACTIVE_PATHS);
    EXPECT_EQ(query.path_count, 2u);
    EXPECT_EQ(query.mode_count, 4u);
    EXPECT_FALSE(query.topology_requested);
    EXPECT_TRUE(log.messages().empty());
}

TEST(QueryDisplayPaths, AFailedSizingCallIsLoggedAsAnUnsignedWin32ErrorAndNeverLeadsToAQuery) {
    struct Case {
        LONG result;
        std::string line;
    };
    // The signed result is logged as its 32 bit unsigned value: -1 becomes 4294967295 and
    // 0x80070005 becomes 2147942405.
    const Case cases[] = {
        {ERROR_INVALID_PARAMETER, "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(87)"},
        {ERROR_NOT_SUPPORTED, "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(50)"},
        {-1, "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(4294967295)"},
        {static_cast<LONG>(0x80070005), "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(2147942405)"},
    };
    for (const auto& c : cases) {
        const LogCapture log;
        ScriptedDisplayApi api;
        add_two_monitors(api);
        api.buffer_sizes_result = c.result;
        EXPECT_FALSE(query_display_paths(api).has_value());
        EXPECT_EQ(api.function_names(), Names{"GetDisplayConfigBufferSizes"});
        EXPECT_EQ(log.messages(), Names{c.line});
    }
}

TEST(QueryDisplayPaths, AFailedQueryIsLoggedOnceAndNotRetried) {
    {
        // The configuration grew between the two calls: Windows answers ERROR_INSUFFICIENT_BUFFER.
        const LogCapture log;
        ScriptedDisplayApi api;
        add_two_monitors(api);
        // Room for one path and two modes, while the display has two and four. The 122 in the
        // expected line is ERROR_INSUFFICIENT_BUFFER.
        api.reported_path_count = 1;
        api.reported_mode_count = 2;
        EXPECT_FALSE(query_display_paths(api).has_value());
        EXPECT_EQ(api.function_names(), (Names{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"}));
        EXPECT_EQ(log.messages(), Names{"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(122)"});
    }
    {
        const LogCapture log;
        ScriptedDisplayApi api;
        add_two_monitors(api);
        api.query_result = static_cast<LONG>(0xC01E0001);
        EXPECT_FALSE(query_display_paths(api).has_value());
        EXPECT_EQ(api.calls_to(DisplayFunction::QueryDisplayConfig).size(), 1u);
        EXPECT_EQ(log.messages(), Names{"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(3223191553)"});
    }
}

TEST(QueryDisplayPaths, KeepsOnlyTheRecordsWindowsWroteBack) {
    const LogCapture log;
    ScriptedDisplayApi api;
    add_two_monitors(api);
    // The arrays get 5 and 9 elements, but only 2 paths and 4 modes are written. The snapshot must
    // be cut down to those counts, or it would end in blank records that look like paths.
    api.reported_path_count = 5;  // the configuration shrank between the two calls
    api.reported_mode_count = 9;

    const auto snapshot = query_display_paths(api);

    ASSERT_TRUE(snapshot.has_value());
    const auto query = api.calls_to(DisplayFunction::QueryDisplayConfig).at(0);
    // The counts recorded here are the capacities passed in, not the numbers written back.
    EXPECT_EQ(query.path_count, 5u);
    EXPECT_EQ(query.mode_count, 9u);
    EXPECT_TRUE(same_bytes(snapshot->paths, api.paths));
    EXPECT_TRUE(same_bytes(snapshot->modes, api.modes));
    EXPECT_TRUE(log.messages().empty());
}

TEST(QueryDisplayPaths, WithNoActivePathStillQueriesWithValidEmptyArrays) {
    {
        const LogCapture log;
        ScriptedDisplayApi api;  // the scripted query, like Windows, refuses null arrays
        const auto snapshot = query_display_paths(api);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_TRUE(snapshot->paths.empty());
        EXPECT_TRUE(snapshot->modes.empty());
        const auto query = api.calls_to(DisplayFunction::QueryDisplayConfig).at(0);
        EXPECT_EQ(query.path_count, 0u);
        EXPECT_EQ(query.mode_count, 0u);
        // An empty vector's data() may be null, so simply passing it on would not be enough with
        // zero elements.
        EXPECT_FALSE(query.path_array_null);
        EXPECT_FALSE(query.mode_array_null);
        EXPECT_TRUE(log.messages().empty());
    }
    {
        const LogCapture log;
        ScriptedDisplayApi api;
        // The query's result counts even when there was nothing to fetch: a failure must not turn
        // into an empty snapshot.
        api.query_result = ERROR_INVALID_PARAMETER;
        EXPECT_FALSE(query_display_paths(api).has_value());
        EXPECT_EQ(log.messages(), Names{"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(87)"});
    }
}

}  // namespace
}  // namespace veyra
