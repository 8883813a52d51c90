// The watcher window of a running tray instance, driven with the messages Windows sends it.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

const std::string EVENT_LINE = "Monitor-Konfigurationsänderung erkannt (Plug & Play), starte Debounce-Timer";
const std::string CHANGE_APPLY = "Wende Konfiguration an (Auslöser: Änderung)";

std::ptrdiff_t count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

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

TEST_F(RunningInstance, ABurstOfArrivalsAndRemovalsGivesOneApplyTwoSecondsAfterItsLastEvent) {
    const WPARAM events[] = {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL};
    ULONGLONG last_event = 0;
    for (WPARAM event : events) {
        EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, event, 0), TRUE);
        last_event = GetTickCount64();
        Sleep(400);
    }
    ASSERT_TRUE(wait_for_log_message(home_, CHANGE_APPLY, 10000));
    const ULONGLONG waited = GetTickCount64() - last_event;
    EXPECT_GE(waited, 1900u);  // timer and tick granularity
    EXPECT_LT(waited, 5000u);

    const auto messages = home_.log_messages();
    EXPECT_EQ(count(messages, EVENT_LINE), 3);
    EXPECT_EQ(count(messages, CHANGE_APPLY), 1);
}

TEST_F(RunningInstance, OtherDeviceAndDisplayMessagesStartNothing) {
    for (WPARAM event : {WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_DEVICEQUERYREMOVE}, WPARAM{DBT_DEVICEREMOVEPENDING}}) {
        EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, event, 0), TRUE);
    }
    SendMessageW(window_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 900));
    Sleep(2600);  // longer than the debounce delay
    const auto messages = home_.log_messages();
    EXPECT_EQ(count(messages, EVENT_LINE), 0);
    EXPECT_EQ(count(messages, CHANGE_APPLY), 0);
}

}  // namespace
}  // namespace veyra::tests
