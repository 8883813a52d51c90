// The watcher window of a running tray instance, driven with the messages Windows sends it.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tray_support.hpp"
#include "watcher/timer_ids.hpp"

namespace veyra::tests {
namespace {

const std::string CHANGE_APPLY = "Wende Konfiguration an (Auslöser: Änderung)";
const std::string RESUME_LINE = "Fortsetzen nach Energiesparmodus erkannt, starte Debounce-Timer";

// One message the watcher window receives: a device change or a power event, with its wParam.
struct WatcherMessage {
    UINT message;
    WPARAM wparam;
};
constexpr WatcherMessage RESUME{WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC};
constexpr WatcherMessage ARRIVAL{WM_DEVICECHANGE, DBT_DEVICEARRIVAL};
constexpr WatcherMessage REMOVAL{WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE};

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A tray instance whose tray has come up: the lines that follow are the test's.
class RunningInstance : public TrayRun {
protected:
    void SetUp() override {
        write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
        start();
        window_ = wait_for_watcher_window(*veyra_);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(wait_for_icon());
        ASSERT_TRUE(wait_for_log_message(home_, "Tray-Icon erstellt"));
        before_ = home_.log_messages().size();
    }
    void TearDown() override {
        move_mouse_away();
        if (veyra_ && !veyra_->wait_for_exit(0)) {
            EXPECT_EQ(close_tray_instance(*veyra_), 0u);
        }
        TrayRun::TearDown();
    }

    // The lines since the tray came up.
    std::vector<std::string> lines() const {
        const std::vector<std::string> messages = home_.log_messages();
        return {messages.begin() + static_cast<std::ptrdiff_t>(std::min(before_, messages.size())), messages.end()};
    }

    // An apply with either trigger, of the stored entry: its lines.
    std::vector<std::string> apply_lines(const std::string& header) const {
        return {header, ONE_MONITOR, "Topologie 'extend' erfolgreich gesetzt", resolution_set(desktop_)};
    }
    std::vector<std::string> chosen_lines() const {
        return joined({APPLY_CHOSEN}, apply_lines("Wende Konfiguration an (Auslöser: manuell)"));
    }

    // Shows that nothing more comes of what the window was sent so far, however late a busy
    // machine would let it come, which a fixed wait could not. A thread takes its window timers
    // after every other message, and of two that are due the one due first; the menu poll is
    // such a timer, and a choice in the menu is logged in it. So "Jetzt anwenden", three times:
    // by the first one's lines, every timer that came of the messages before is set (to the
    // debounce delay at most); the second is chosen once that delay has passed since, so that
    // its poll comes after each of those timers fell due; the third one's poll falls due after
    // the second's was taken, so a stray apply stands before the third one's lines. `expected`
    // holds the lines so far; the three choices' lines are added, and the log must hold these.
    void expect_nothing_more(std::vector<std::string>& expected) {
        for (int choice = 0; choice < 3; ++choice) {
            wait_for_log_size(before_ + expected.size());
            if (choice == 1) {
                sleep_until(GetTickCount64() + DEBOUNCE_DELAY_MS + MENU_POLL_INTERVAL_MS + 100);
            }
            ASSERT_NO_FATAL_FAILURE(choose(Row::Apply));
            expected = joined(expected, chosen_lines());
        }
        wait_for_log_size(before_ + expected.size());
        EXPECT_EQ(lines(), expected);
    }

    HWND window_ = nullptr;
    std::size_t before_ = 0;
};

// Sends a burst of messages 400 ms apart, each of which the window must take (TRUE), and waits
// for the next apply line; gives the milliseconds from the burst's last message to that line, or
// nothing when none came.
std::optional<ULONGLONG> burst_then_wait_for_apply(HWND window, const VeyraHome& home,
                                                   const std::vector<WatcherMessage>& burst) {
    const std::ptrdiff_t applies_before = count(home.log_messages(), CHANGE_APPLY);
    ULONGLONG last_event = 0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        if (i != 0) {
            Sleep(400);
        }
        EXPECT_EQ(SendMessageW(window, burst[i].message, burst[i].wparam, 0), TRUE);
        last_event = GetTickCount64();  // SendMessageW returns once the timer is (re)started
    }
    const ULONGLONG deadline = last_event + 10000;
    while (count(home.log_messages(), CHANGE_APPLY) == applies_before) {
        if (GetTickCount64() >= deadline) {
            return std::nullopt;
        }
        Sleep(20);
    }
    return GetTickCount64() - last_event;
}

// From the last event to the apply line: 2000 ms, plus the 20 ms poll and the log read. Seen
// here: 2001 to 2019 ms, also with a busy loop on the same two cores; the bound leaves room
// for a slower machine but not for a debounce of another length.
constexpr ULONGLONG DEBOUNCE_EARLIEST_MS = 1990;
constexpr ULONGLONG DEBOUNCE_LATEST_MS = 2400;

TEST_F(RunningInstance, EachBurstGivesOneApplyTwoSecondsAfterItsLastEvent) {
    const auto first = burst_then_wait_for_apply(window_, home_, {ARRIVAL, REMOVAL, ARRIVAL});
    ASSERT_TRUE(first) << "no apply after the first burst";
    EXPECT_GE(*first, DEBOUNCE_EARLIEST_MS);
    EXPECT_LE(*first, DEBOUNCE_LATEST_MS);
    // The timer fires once: a timer left running would apply again 2000 ms later.
    std::vector<std::string> expected = joined({EVENT_LINE, EVENT_LINE, EVENT_LINE}, apply_lines(CHANGE_APPLY));
    ASSERT_NO_FATAL_FAILURE(expect_nothing_more(expected));

    // The debounce action was put back after its run and serves the next burst.
    const auto second = burst_then_wait_for_apply(window_, home_, {REMOVAL});
    ASSERT_TRUE(second) << "no apply after the second burst";
    EXPECT_GE(*second, DEBOUNCE_EARLIEST_MS);
    EXPECT_LE(*second, DEBOUNCE_LATEST_MS);
    expected = joined(joined(expected, {EVENT_LINE}), apply_lines(CHANGE_APPLY));
    wait_for_log_size(before_ + expected.size());
    EXPECT_EQ(lines(), expected);
}

// A wake from sleep enforces again through the same debounce: alone it gives one apply 2 s
// later, and with the monitor notifications that often come with it, still one.
TEST_F(RunningInstance, AResumeGivesOneApplyTwoSecondsLaterAloneOrWithMonitorNotifications) {
    struct Case {
        const char* name;
        std::vector<WatcherMessage> burst;
    };
    const Case cases[] = {
        {"a resume alone", {RESUME}},
        {"a resume among monitor notifications", {ARRIVAL, RESUME, REMOVAL, ARRIVAL}},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto delay = burst_then_wait_for_apply(window_, home_, c.burst);
        ASSERT_TRUE(delay) << "no apply after the burst";
        EXPECT_GE(*delay, DEBOUNCE_EARLIEST_MS);
        EXPECT_LE(*delay, DEBOUNCE_LATEST_MS);
        for (const WatcherMessage& message : c.burst) {
            expected.push_back(message.message == WM_POWERBROADCAST ? RESUME_LINE : EVENT_LINE);
        }
        expected = joined(expected, apply_lines(CHANGE_APPLY));
        ASSERT_NO_FATAL_FAILURE(expect_nothing_more(expected));
    }
}

TEST_F(RunningInstance, OtherDeviceAndDisplayMessagesStartNothing) {
    for (WPARAM event :
         {WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_DEVICEQUERYREMOVE}, WPARAM{DBT_DEVICEREMOVEPENDING}}) {
        EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, event, 0), TRUE);
    }
    SendMessageW(window_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 900));
    // Power events other than the automatic resume go to the default handling, which answers
    // TRUE for each of these.
    for (WPARAM event : {WPARAM{PBT_APMSUSPEND}, WPARAM{PBT_APMRESUMESUSPEND}, WPARAM{PBT_APMPOWERSTATUSCHANGE}}) {
        SendMessageW(window_, WM_POWERBROADCAST, event, 0);
    }
    std::vector<std::string> expected;
    expect_nothing_more(expected);
}

}  // namespace
}  // namespace veyra::tests
