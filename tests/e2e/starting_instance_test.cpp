// A veyra in the tray takes the single-instance lock before its start apply and makes its watcher
// window only after it: --quit and the hand-over of --layout and --save-current started in between
// wait for that window instead of taking the missing window for a veyra that is not there.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "config/config_format.hpp"
#include "stop_at_first_sleep.hpp"
#include "tray_support.hpp"

namespace veyra::tests {
namespace {

const std::string QUIT_REQUESTED = "Beenden von außen angefordert";
const std::string NO_INSTANCE = "Keine laufende Instanz von veyra gefunden";
const std::string NOT_ENDED = "Laufende Instanz von veyra hat sich nicht beendet";
const std::string TRAY_CREATED = "Tray-Icon erstellt";

std::vector<std::string> without_tray_line(std::vector<std::string> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), TRAY_CREATED), lines.end());
    return lines;
}

std::vector<std::string> first(const std::vector<std::string>& lines, std::size_t n) {
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size()))};
}

std::vector<std::string> last(const std::vector<std::string>& lines, std::size_t n) {
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

struct Request {
    const char* what;
    std::vector<std::wstring> arguments;
    std::vector<std::string> instance_lines;  // what the tray instance logs last
};

// The real veyra.exe in the tray, held in its start apply (at the pause after the topology step)
// while a second start runs, and let go after a while: the second start's request reaches it
// once its window is there. The second start logs nothing and ends with 0.
TEST(StartingInstance, TakesTheRequestOfAStartDuringItsFirstApply) {
    const Size desktop = desktop_size();
    Config config{GlobalConfig{}, {{WINE_MONITOR, 1, 1, desktop.width, desktop.height}}};
    LayoutConfig tv{1, 1, WINE_MONITOR, {{WINE_MONITOR, 0, 0}}};
    tv.name = "TV";
    config.layouts = {tv};
    const std::string stored = render_config(config).value();
    const std::string layout_set = "Anordnung für 1 Monitor(e) gesetzt, Hauptbildschirm " + WINE_MONITOR;
    const Request requests[] = {
        {"--quit", {L"--quit"}, {QUIT_REQUESTED, "veyra beendet"}},
        {"--layout",
         {L"--layout", L"tv"},
         {"Anordnung 'tv' angefordert", "Wende Konfiguration an (Auslöser: manuell)", ONE_MONITOR,
          "Topologie 'extend' erfolgreich gesetzt", resolution_set(desktop), layout_set}},
        {"--save-current",
         {L"--save-current"},
         {"Aktuelle Anordnung übernehmen angefordert", "Aktuelle Anordnung von 1 Monitor(e) übernommen"}},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.what);
        VeyraHome home;
        write_bytes(home.config_file(), stored);
        std::optional<ChildProcess> second;
        std::vector<std::string> at_hold;
        StopAtFirstSleep veyra(home.request({}), [&] {
            at_hold = home.log_messages();
            second.emplace(home.start(r.arguments));
            // Time for the second start to look for the window while there is none.
            (void)second->wait_for_exit(1500);
        });
        ASSERT_TRUE(poll_until([&] { return veyra.stopped(); }, RUN_TIMEOUT_MS)) << "veyra never paused";
        ASSERT_FALSE(at_hold.empty());
        EXPECT_EQ(at_hold.back(), "Topologie 'extend' erfolgreich gesetzt");
        ASSERT_TRUE(second);
        EXPECT_EQ(second->wait_for_exit(RUN_TIMEOUT_MS), std::optional<DWORD>(0));

        const bool quit = r.arguments[0] == L"--quit";
        if (quit) {
            // Waited for: the instance has ended by the time --quit ends.
            EXPECT_EQ(veyra.process().wait_for_exit(0), std::optional<DWORD>(0));
        }
        const auto messages_now = [&] { return without_tray_line(home.log_messages()); };
        (void)poll_until([&] { return last(messages_now(), r.instance_lines.size()) == r.instance_lines; },
                         RUN_TIMEOUT_MS);
        const std::vector<std::string> messages = messages_now();
        EXPECT_EQ(first(messages, at_hold.size()), at_hold);
        EXPECT_EQ(last(messages, r.instance_lines.size()), r.instance_lines);
        EXPECT_EQ(count(messages, NO_INSTANCE) + count(messages, SECOND_INSTANCE), 0);
        if (!quit) {
            EXPECT_EQ(close_tray_instance(veyra.process()), 0u);
        }
    }
}

// Holds the single-instance lock as a veyra in its start apply does; after a while it lets go of
// it, or shows a window of the watcher's class and title that refuses every request (its
// procedure answers WM_COPYDATA with FALSE), or neither.
class LockHolder {
public:
    enum class Then { Nothing, LetGo, RefusingWindow };

    LockHolder(DWORD after_ms, Then then)
        : mutex_(CreateMutexW(nullptr, FALSE, L"veyra_single_instance_mutex")),
          stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_([this, after_ms, then] { run(after_ms, then); }) {}
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() {
        SetEvent(stop_.get());
        thread_.join();
    }

    bool holds() const { return mutex_.valid(); }

private:
    void run(DWORD after_ms, Then then) {
        if (WaitForSingleObject(stop_.get(), after_ms) != WAIT_TIMEOUT || then == Then::Nothing) {
            return;
        }
        if (then == Then::LetGo) {
            mutex_.reset();
            return;
        }
        const unique_hwnd window = create_watcher_stand_in();
        const HANDLE stop = stop_.get();
        while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
        }
    }

    unique_handle mutex_;
    unique_handle stop_;
    std::thread thread_;
};

// The lock held without a window: --quit waits its 5 s for the window and fails, since a veyra
// runs that did not end; the hand-over waits as long and then says that one runs, as a second
// start always did. The lock let go meanwhile: no veyra runs any more. A window that appears late
// and refuses the request: the hand-over failed.
TEST(StartingInstance, ALockWithoutAWindowIsWaitedFor) {
    using Then = LockHolder::Then;
    struct Case {
        const char* what;
        std::vector<std::wstring> arguments;
        DWORD after_ms;
        Then then;
        DWORD exit_code;
        std::string line;
        ULONGLONG at_least_ms;
    };
    const Case cases[] = {
        {"--quit, no window", {L"--quit"}, 0, Then::Nothing, 1, NOT_ENDED, 5000},
        {"--quit, the lock let go", {L"--quit"}, 1500, Then::LetGo, 0, NO_INSTANCE, 1500},
        {"--layout, no window", {L"--layout", L"TV"}, 0, Then::Nothing, 0, SECOND_INSTANCE, 5000},
        {"--layout, the lock let go", {L"--layout", L"TV"}, 1500, Then::LetGo, 0, SECOND_INSTANCE, 1500},
        {"--save-current, a window that refuses",
         {L"--save-current"},
         1500,
         Then::RefusingWindow,
         1,
         SECOND_INSTANCE,
         1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        const ULONGLONG started = GetTickCount64();
        const LockHolder holder(c.after_ms, c.then);
        ASSERT_TRUE(holder.holds());
        EXPECT_EQ(home.run(c.arguments), c.exit_code);
        const ULONGLONG took = GetTickCount64() - started;
        EXPECT_GE(took, c.at_least_ms);
        EXPECT_LE(took, c.at_least_ms + 4000) << "a start and an end under Wine take about 2 s";
        if (c.then == Then::LetGo) {
            EXPECT_LT(took, 5000u) << "the lock's going ends the wait before its 5 s";
        }
        EXPECT_EQ(home.log_messages(), std::vector<std::string>{c.line});
        EXPECT_FALSE(std::filesystem::exists(home.config_file()));
    }
}

}  // namespace
}  // namespace veyra::tests
