// veyra.exe --quit: the running tray instance asked to end from outside, as an uninstaller or a
// package manager's update would.
#include <windows.h>

#include <gtest/gtest.h>

#include "tray_support.hpp"

namespace veyra::tests {
namespace {

const std::string QUIT_REQUESTED = "Beenden von außen angefordert";
const std::string NO_INSTANCE = "Keine laufende Instanz von veyra gefunden";
const std::string NOT_ENDED = "Laufende Instanz von veyra hat sich nicht beendet";

using Quit = TrayRun;

// The quitting process takes no lock (the tray instance holds it) and logs nothing; the
// instance ends as after "Beenden", also while its menu is open (whose own message loop must not
// swallow the end of the program's).
TEST_F(Quit, EndsTheRunningTrayInstanceAsBeendenDoes) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    for (const bool menu_open : {false, true}) {
        SCOPED_TRACE(menu_open ? "menu open" : "menu closed");
        start();
        ASSERT_TRUE(wait_for_icon());
        ASSERT_TRUE(poll_until([&] { return count(home_.log_messages(), "Tray-Icon erstellt") == (menu_open ? 2 : 1); },
                               RUN_TIMEOUT_MS));
        if (menu_open) {
            ASSERT_NE(open_menu(), nullptr);
        }
        const std::size_t before = home_.log_messages().size();

        EXPECT_EQ(home_.run({L"--quit"}), 0u);
        // Waited for: the instance has ended by the time --quit ends.
        EXPECT_EQ(veyra_->wait_for_exit(0), 0u);
        const std::vector<std::string> messages = home_.log_messages();
        EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()),
                  (std::vector<std::string>{QUIT_REQUESTED, "veyra beendet"}));
        EXPECT_TRUE(poll_until([&] { return capture_tray(desktop_).slot_is_plain(1); }, 3000));
        EXPECT_EQ(read_bytes(home_.config_file()), config_with_monitor(WINE_MONITOR, desktop_));
    }
}

// With no veyra running there is nothing to end: success, and the one line that says so. The
// other flags but the autostart ones lose against it: nothing is loaded or applied.
TEST(QuitWithoutInstance, SucceedsAndSaysThatNoneRuns) {
    for (const std::vector<std::wstring>& arguments :
         {std::vector<std::wstring>{L"--quit"}, {L"--apply-now", L"--quit", L"--save-current"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments.size()) + " arguments");
        VeyraHome home;
        EXPECT_EQ(home.run(arguments), 0u);
        EXPECT_EQ(home.log_messages(), std::vector<std::string>{NO_INSTANCE});
        EXPECT_FALSE(std::filesystem::exists(home.config_file()));
    }
}

// A window of the watcher's class and title that does not act on the request: --quit waits its
// 5 s for the process and fails.
TEST(QuitWithoutAnswer, FailsAfterFiveSeconds) {
    const unique_hwnd stand_in = create_watcher_stand_in();
    ASSERT_TRUE(stand_in);

    VeyraHome home;
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(home.run({L"--quit"}), 1u);
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_GE(took, 5000u);
    EXPECT_LE(took, 5000u + 4000u) << "a start and an end under Wine take about 2 s";
    EXPECT_EQ(home.log_messages(), std::vector<std::string>{NOT_ENDED});
    EXPECT_TRUE(IsWindow(stand_in.get()));
}

}  // namespace
}  // namespace veyra::tests
