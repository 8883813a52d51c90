// The watcher window of a running tray instance, driven with the messages Windows sends it.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "e2e_support.hpp"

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

class RunningInstance : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = wait_for_watcher_window(veyra_);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(wait_for_log_message(home_, "Geräteänderungs-Benachrichtigungen registriert"));
    }
    void TearDown() override { EXPECT_EQ(close_tray_instance(veyra_), 0u); }

    VeyraHome home_;
    ChildProcess veyra_ = home_.start({});
    HWND window_ = nullptr;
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
    const auto first = burst_then_wait_for_apply(window_, home_,
                                                 {ARRIVAL, REMOVAL, ARRIVAL});
    ASSERT_TRUE(first) << "no apply after the first burst";
    EXPECT_GE(*first, DEBOUNCE_EARLIEST_MS);
    EXPECT_LE(*first, DEBOUNCE_LATEST_MS);

    // The timer fires once: a timer left running would apply again 2000 ms later.
    Sleep(3000);
    auto messages = home_.log_messages();
    EXPECT_EQ(count(messages, EVENT_LINE), 3);
    EXPECT_EQ(count(messages, CHANGE_APPLY), 1);

    // The debounce action was put back after its run and serves the next burst.
    const auto second = burst_then_wait_for_apply(window_, home_, {REMOVAL});
    ASSERT_TRUE(second) << "no apply after the second burst";
    EXPECT_GE(*second, DEBOUNCE_EARLIEST_MS);
    EXPECT_LE(*second, DEBOUNCE_LATEST_MS);
    messages = home_.log_messages();
    EXPECT_EQ(count(messages, EVENT_LINE), 4);
    EXPECT_EQ(count(messages, CHANGE_APPLY), 2);
}

// A wake from sleep enforces again through the same debounce: alone it gives one apply 2 s
// later, and with the monitor notifications that often come with it, still one.
TEST_F(RunningInstance, AResumeGivesOneApplyTwoSecondsLaterAloneOrWithMonitorNotifications) {
    struct Case {
        const char* name;
        std::vector<WatcherMessage> burst;
        std::ptrdiff_t event_lines;
    };
    const Case cases[] = {
        {"a resume alone", {RESUME}, 0},
        {"a resume among monitor notifications", {ARRIVAL, RESUME, REMOVAL, ARRIVAL}, 3},
    };
    std::ptrdiff_t resumes = 0;
    std::ptrdiff_t events = 0;
    std::ptrdiff_t applies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto delay = burst_then_wait_for_apply(window_, home_, c.burst);
        ASSERT_TRUE(delay) << "no apply after the burst";
        EXPECT_GE(*delay, DEBOUNCE_EARLIEST_MS);
        EXPECT_LE(*delay, DEBOUNCE_LATEST_MS);
        Sleep(2600);  // a second timer, or one left running, would apply again meanwhile
        resumes += 1;
        events += c.event_lines;
        applies += 1;
        const auto messages = home_.log_messages();
        EXPECT_EQ(count(messages, RESUME_LINE), resumes);
        EXPECT_EQ(count(messages, EVENT_LINE), events);
        EXPECT_EQ(count(messages, CHANGE_APPLY), applies);
    }
}

TEST_F(RunningInstance, OtherDeviceAndDisplayMessagesStartNothing) {
    for (WPARAM event : {WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_DEVICEQUERYREMOVE}, WPARAM{DBT_DEVICEREMOVEPENDING}}) {
        EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, event, 0), TRUE);
    }
    SendMessageW(window_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 900));
    // Power events other than the automatic resume go to the default handling, which answers
    // TRUE for each of these.
    for (WPARAM event : {WPARAM{PBT_APMSUSPEND}, WPARAM{PBT_APMRESUMESUSPEND}, WPARAM{PBT_APMPOWERSTATUSCHANGE}}) {
        SendMessageW(window_, WM_POWERBROADCAST, event, 0);
    }
    Sleep(2600);  // longer than the debounce delay
    const auto messages = home_.log_messages();
    EXPECT_EQ(count(messages, EVENT_LINE), 0);
    EXPECT_EQ(count(messages, RESUME_LINE), 0);
    EXPECT_EQ(count(messages, CHANGE_APPLY), 0);
}

}  // namespace
}  // namespace veyra::tests
