// The program's start-up as a user meets it: run modes, the single-instance guard, where the
// log goes and what its lines look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "common/handles_win.hpp"
#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

const std::string START_APPLY = "Wende Konfiguration an (Auslöser: Start)";

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string utc_now_text() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return text;
}

// The flag among other arguments, as the command line brings it; which argument is the flag (not
// another case, a value or one dash) is the run-mode table's, tests/unit/command_line_test.cpp.
TEST(Startup, OneShotModeAppliesOnceAndEndsWithoutTrayLines) {
    VeyraHome home;
    ASSERT_EQ(home.run({L"first", L"--apply-now", L"last"}), 0u);
    const auto messages = home.log_messages();
    EXPECT_EQ(count(messages, START_APPLY), 1);
    EXPECT_FALSE(contains(messages, "veyra gestartet"));
    EXPECT_FALSE(contains(messages, "veyra beendet"));
}

TEST(Startup, TrayModeStartsAppliesAndEndsInThisOrder) {
    VeyraHome home;
    ChildProcess veyra = home.start({});
    ASSERT_NE(wait_for_watcher_window(veyra), nullptr);
    EXPECT_EQ(close_tray_instance(veyra), 0u);
    const auto messages = home.log_messages();
    const auto started = std::find(messages.begin(), messages.end(), "veyra gestartet");
    const auto applied = std::find(messages.begin(), messages.end(), START_APPLY);
    ASSERT_NE(started, messages.end());
    ASSERT_NE(applied, messages.end());
    EXPECT_LT(started, applied);
    EXPECT_EQ(messages.back(), "veyra beendet");
}

TEST(Startup, ASecondInstanceLogsIntoTheSameFileAndEndsWithoutApplying) {
    VeyraHome home;
    ChildProcess first = home.start({});
    ASSERT_NE(wait_for_watcher_window(first), nullptr);

    EXPECT_EQ(home.run({}), 0u);
    EXPECT_EQ(home.run({L"--apply-now"}), 0u);

    const auto messages = home.log_messages();
    EXPECT_EQ(count(messages, SECOND_INSTANCE), 2);
    EXPECT_EQ(count(messages, START_APPLY), 1);  // only the first instance applied
    EXPECT_EQ(close_tray_instance(first), 0u);
    EXPECT_EQ(home.log_messages().back(), "veyra beendet");
}

TEST(Startup, WhoeverHoldsTheNamedMutexKeepsBothModesFromLoadingOrApplying) {
    // Held by this test process, not by a veyra.exe, so only the mutex's name can tell.
    const unique_handle mutex(CreateMutexW(nullptr, TRUE, L"veyra_single_instance_mutex"));
    ASSERT_NE(mutex.get(), nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a veyra.exe is still running";

    VeyraHome home;
    for (const std::vector<std::wstring>& arguments : {std::vector<std::wstring>{}, {L"--apply-now"}}) {
        ChildProcess veyra = home.start(arguments);
        EXPECT_EQ(veyra.wait_for_exit(10000), 0u);
    }
    EXPECT_EQ(home.log_messages(), (std::vector<std::string>{SECOND_INSTANCE, SECOND_INSTANCE}));
    EXPECT_FALSE(std::filesystem::exists(home.config_file()));
}

TEST(Startup, LogLinesCarryAUtcTimestampAndEndInALineFeedOnly) {
    // In a zone near UTC a local-time stamp would pass; scripts/with-wine sets one 14 hours off.
    TIME_ZONE_INFORMATION zone{};
    ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    ASSERT_GE(std::abs(zone.Bias), 180L) << "this Wine session's time zone is too near UTC: " << zone.Bias << " min";

    VeyraHome home;
    const std::string before = utc_now_text();
    ChildProcess veyra = home.start({});
    ASSERT_NE(wait_for_watcher_window(veyra), nullptr);
    ASSERT_EQ(close_tray_instance(veyra), 0u);
    const std::string after = utc_now_text();

    const std::string bytes = read_bytes(home.log_file());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Umlauts are stored as their UTF-8 bytes.
    EXPECT_NE(bytes.find("Auslöser"), std::string::npos);

    const std::regex line_form(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] \S.*)");
    for (const auto& line : home.log_lines()) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, line_form)) << line;
        // The same text form orders like the time it shows; a local-time stamp would fall outside.
        EXPECT_LE(before, match[1].str()) << line;
        EXPECT_LE(match[1].str(), after) << line;
    }
}

TEST(Startup, AModeHoldingALineFeedCannotForgeALine) {
    VeyraHome home;
    const Size desktop = desktop_size();
    std::string config = config_with_monitor(WINE_MONITOR, desktop);
    const std::string mode = "mode = \"extend\"";
    ASSERT_NE(config.find(mode), std::string::npos);
    // TOML's \n: the mode veyra reads holds a line feed and then what looks like a line of its own.
    config.replace(config.find(mode), mode.size(),
                   R"(mode = "extend\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt")");
    write_bytes(home.config_file(), config);
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);

    const std::vector<std::string> expected = {
        START_APPLY,
        ONE_MONITOR,
        R"(Topologie 'extend\n[2026-01-01 00:00:00] Topologie 'extend' erfolgreich gesetzt' erfolgreich gesetzt)",
        "Auflösung für " + WINE_MONITOR + " auf " + std::to_string(desktop.width) + "x" +
            std::to_string(desktop.height) + " gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
}

TEST(Startup, WithoutUsableAppdataTheDataFolderIsBelowTheWorkingDirectory) {
    const std::wstring lone_surrogate(1, static_cast<wchar_t>(0xD800));
    const std::vector<EnvironmentChange> environments[] = {
        {{L"APPDATA", std::nullopt}},
        {{L"APPDATA", L"C:\\profile" + lone_surrogate}},
    };
    for (const auto& environment : environments) {
        VeyraHome home;
        TempDir working_directory;
        std::filesystem::create_directory(working_directory / "veyra");
        ASSERT_EQ(home.run({L"--apply-now"}, environment, working_directory.path()), 0u);
        EXPECT_FALSE(std::filesystem::exists(home.log_file()));
        const auto log = working_directory / "veyra" / "veyra.log";
        ASSERT_TRUE(std::filesystem::exists(log));
        EXPECT_NE(read_bytes(log).find(START_APPLY), std::string::npos);
    }
}

}  // namespace
}  // namespace veyra::tests
