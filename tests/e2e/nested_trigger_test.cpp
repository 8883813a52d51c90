// Triggers that reach a running tray instance inside an apply: the test build
// veyra_nested_trigger.exe (nested_trigger.hpp) hands its watcher window a message from inside
// the apply's ChangeDisplaySettingsExW, as Windows delivers sent messages while such a call waits.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <ostream>

#include "config/config_format.hpp"
#include "nested_trigger.hpp"
#include "tray_support.hpp"

namespace veyra::tests {
namespace {

namespace nested = nested_trigger;

const std::string TRAY_CREATED = "Tray-Icon erstellt";
const std::string RESUME_LINE = "Fortsetzen nach Energiesparmodus erkannt, starte Debounce-Timer";

std::filesystem::path nested_trigger_exe() {
    return program_folder() / "veyra_nested_trigger.exe";
}

// Topology and resolution on a change, nothing at the start: the start-up apply makes no display
// change, so the first per-monitor change is the one of the apply under test.
std::string nested_config() {
    return render_config(Config{{"extend", 0, 1}, {{nested::MONITOR_ID, 0, 1, nested::WIDTH, nested::HEIGHT}}}).value();
}

const std::string FALLBACK =
    "SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro "
    "Monitor auf ChangeDisplaySettingsExW zurück";

// The lines of one apply of the build's monitor; what the trigger logs inside it comes between
// the fall-back and the result.
std::vector<std::string> apply_lines(const std::string& trigger, const std::vector<std::string>& inside = {}) {
    std::vector<std::string> lines = {"Wende Konfiguration an (Auslöser: " + trigger + ")", ONE_MONITOR,
                                      "Topologie 'extend' erfolgreich gesetzt", FALLBACK};
    lines.insert(lines.end(), inside.begin(), inside.end());
    lines.push_back("Auflösung für " + nested::MONITOR_ID + " auf " + std::to_string(nested::WIDTH) + "x" +
                    std::to_string(nested::HEIGHT) + " gesetzt");
    return lines;
}

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class NestedRun : public TrayRun {
protected:
    // Starts the build in tray mode and waits for its tray.
    void start_nested(const wchar_t* message, const wchar_t* wait_ms) {
        write_bytes(home_.config_file(), nested_config());
        start(nested_trigger_exe(), {{L"VEYRA_NESTED_MESSAGE", message}, {L"VEYRA_NESTED_WAIT_MS", wait_ms}});
        ASSERT_TRUE(wait_for_icon());
        ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));
        watcher_ = wait_for_watcher_window(*veyra_);
        ASSERT_NE(watcher_, nullptr);
    }

    // Waits until the log has at least count lines, or the process has ended.
    std::vector<std::string> wait_for_lines(std::size_t count) {
        std::vector<std::string> messages;
        poll_until(
            [&] {
                messages = home_.log_messages();
                return messages.size() >= count || veyra_->wait_for_exit(0).has_value();
            },
            15000);
        return home_.log_messages();
    }

    void send_arrival() const { EXPECT_EQ(SendMessageW(watcher_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), TRUE); }

    HWND watcher_ = nullptr;
};

struct NestedCase {
    const char* name;
    const wchar_t* message;           // VEYRA_NESTED_MESSAGE
    const wchar_t* wait_ms;           // VEYRA_NESTED_WAIT_MS
    bool manual;                      // the running apply: chosen in the menu, or brought by an arrival
    std::vector<std::string> inside;  // what the trigger logs inside the running apply
};

void PrintTo(const NestedCase& c, std::ostream* out) {
    *out << c.name;
}

class NestedTrigger : public NestedRun, public ::testing::WithParamInterface<NestedCase> {};

// No apply starts inside another: the trigger keeps its line, and when the running apply has ended
// the debounce timer starts again, so that one more apply with the trigger "Änderung" follows
// 2 s later, with its usual lines.
TEST_P(NestedTrigger, IsKeptAndGivesOneApplyTwoSecondsAfterTheRunningOne) {
    const NestedCase& c = GetParam();
    start_nested(c.message, c.wait_ms);
    const std::size_t before = home_.log_messages().size();
    std::vector<std::string> running = c.manual ? joined({APPLY_CHOSEN}, apply_lines("manuell", c.inside))
                                                : joined({EVENT_LINE}, apply_lines("Änderung", c.inside));
    if (c.manual) {
        choose(Row::Apply);
    } else {
        send_arrival();
    }
    const std::vector<std::string> after_running = wait_for_lines(before + running.size());
    const ULONGLONG ended = GetTickCount64();
    ASSERT_FALSE(veyra_->wait_for_exit(0).has_value()) << "veyra ended after: " << after_running.back();
    ASSERT_EQ(tail(after_running, before), running);

    const std::vector<std::string> kept = apply_lines("Änderung");
    const std::vector<std::string> after_kept = wait_for_lines(before + running.size() + 1);
    const ULONGLONG kept_started = GetTickCount64() - ended;
    ASSERT_GT(after_kept.size(), before + running.size()) << "the trigger got no apply of its own";
    EXPECT_GE(kept_started, 1950u);
    EXPECT_LE(kept_started, 2600u);
    wait_for_lines(before + running.size() + kept.size());

    EXPECT_EQ(close_tray_instance(*veyra_), 0u);
    EXPECT_EQ(tail(home_.log_messages(), before), joined(joined(running, kept), {"veyra beendet"}));
}

INSTANTIATE_TEST_SUITE_P(
    , NestedTrigger,
    ::testing::Values(NestedCase{"ATimerSentInsideAManualApply", L"timer", L"0", true, {}},
                      NestedCase{"AResumeInsideAManualApplyThatWaits", L"resume", L"2500", true, {RESUME_LINE}},
                      NestedCase{"AnArrivalInsideADebouncedApplyThatWaits", L"arrival", L"2500", false, {EVENT_LINE}}),
    [](const ::testing::TestParamInfo<NestedCase>& param) { return std::string(param.param.name); });

using NestedQuit = NestedRun;

// A request from outside to end (veyra.exe --quit) that comes inside an apply ends the program as
// "Beenden" would then: once the apply has ended, with all its lines.
TEST_F(NestedQuit, EndsTheProgramOnceTheRunningApplyHasEnded) {
    start_nested(L"quit", L"500");
    const std::size_t before = home_.log_messages().size();
    choose(Row::Apply);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
    const std::vector<std::string> running =
        joined({APPLY_CHOSEN}, apply_lines("manuell", {"Beenden von außen angefordert"}));
    EXPECT_EQ(tail(home_.log_messages(), before), joined(running, {"veyra beendet"}));
}

using NestedRequest = NestedRun;

// A request of another start (veyra.exe --save-current) that comes inside an apply runs once the
// apply has ended, with its own lines after the apply's.
TEST_F(NestedRequest, RunsOnceTheRunningApplyHasEnded) {
    start_nested(L"request", L"500");
    const std::size_t before = home_.log_messages().size();
    choose(Row::Apply);
    const std::vector<std::string> expected =
        joined(joined({APPLY_CHOSEN}, apply_lines("manuell")),
               {"Aktuelle Anordnung übernehmen angefordert", "Aktuelle Anordnung von 1 Monitor(e) übernommen"});
    const std::vector<std::string> messages = wait_for_lines(before + expected.size());
    ASSERT_FALSE(veyra_->wait_for_exit(0).has_value()) << "veyra ended after: " << messages.back();
    EXPECT_EQ(tail(messages, before), expected);
}

using NestedClick = NestedRun;

// A click on the icon while an apply waits in a display call opens the menu once the apply has
// ended, not inside it; a choice made there then runs on its own.
TEST_F(NestedClick, OnTheIconDuringAnApplyOpensTheMenuOnceTheApplyHasEnded) {
    start_nested(L"none", L"3000");
    const std::size_t before = home_.log_messages().size();
    send_arrival();
    ASSERT_TRUE(wait_for_log_message(home_, FALLBACK, 10000));  // the call now waits for 3 s
    ASSERT_TRUE(click_at(tray_icon_centre(desktop_, 1)));

    const std::vector<std::string> running = joined({EVENT_LINE}, apply_lines("Änderung"));
    const HWND menu = wait_for_menu(veyra_->id(), 10000);
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> at_menu = home_.log_messages();
    ASSERT_TRUE(move_mouse_away());
    EXPECT_EQ(tail(at_menu, before), running) << "the menu opened before the apply had ended";

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(menu, &rect));
    ASSERT_TRUE(click_at(row_centre(rect, Row::Apply)));
    ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
    const std::vector<std::string> chosen = joined({APPLY_CHOSEN}, apply_lines("manuell"));
    const std::vector<std::string> messages = wait_for_lines(before + running.size() + chosen.size());
    ASSERT_FALSE(veyra_->wait_for_exit(0).has_value()) << "veyra ended after: " << messages.back();
    EXPECT_EQ(tail(messages, before), joined(running, chosen));
}

}  // namespace
}  // namespace veyra::tests
