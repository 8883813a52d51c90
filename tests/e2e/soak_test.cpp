// One long run of the real program in tray mode: bursts of device-change notifications, and
// "Jetzt anwenden" chosen through the menu with config.toml edited, broken, repaired and removed
// in between, and now and then a second instance. The log must hold every apply's complete
// block, in order, and the process must stay flat.
//
// The counts come from VEYRA_SOAK_BURSTS and VEYRA_SOAK_MENU_APPLIES (scripts/soak: 1000 and
// 200, over half an hour, since every burst waits out the 2 s debounce); without them a short
// form of about a minute runs with the other tests.
#include <windows.h>
#include <dbt.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

#include "tray_support.hpp"

namespace veyra::tests {
namespace {

const std::string BROKEN_FILE = "[config]\nmode = 'clone\n";
const std::string BROKEN_LINE =
    "Fehler beim Parsen von config.toml (Error while parsing literal string: control characters other than TAB "
    "(U+0009) are explicitly prohibited (Zeile 2, Spalte 14)), verwende Standard-Konfiguration";

int count_from_environment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The log's messages, reading only what was added since the last look: a long run's log is
// not read whole every 20 ms.
class LogFollower {
public:
    explicit LogFollower(std::filesystem::path file) : file_(std::move(file)) {}

    const std::vector<std::string>& messages() {
        std::ifstream in(file_, std::ios::binary);
        if (in && in.seekg(static_cast<std::streamoff>(offset_))) {
            const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            offset_ += added.size();
            pending_ += added;
        }
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            messages_.push_back(log_message_of(pending_.substr(0, end)));
        }
        return messages_;
    }

    // Polls every 20 ms until the log has gained the lines, and returns those it gained.
    std::vector<std::string> wait_for(std::size_t expected, DWORD timeout_ms = 15000) {
        const std::size_t from = seen_;
        poll_until([&] { return messages().size() >= from + expected; }, timeout_ms);
        seen_ = messages_.size();
        return {messages_.begin() + static_cast<std::ptrdiff_t>(from), messages_.end()};
    }

private:
    std::filesystem::path file_;
    std::size_t offset_ = 0;
    std::string pending_;
    std::vector<std::string> messages_;
    std::size_t seen_ = 0;
};

// What the program holds in memory: the configuration of the last load, plus the monitor
// entry an apply adds.
struct MonitorEntry {
    int setonchange;
    Size size;
};
struct HeldConfig {
    std::string mode = "extend";
    int setonchange = 1;
    std::optional<MonitorEntry> monitor;
};

// What the test leaves in config.toml before a menu apply.
struct FileVariant {
    enum Kind { valid, broken, missing } kind;
    HeldConfig config;
};

std::string config_text(const HeldConfig& config) {
    const std::string flag = std::to_string(config.setonchange);
    const MonitorEntry& entry = *config.monitor;
    return "[config]\nmode = \"" + config.mode + "\"\nsetonstart = 1\nsetonchange = " + flag +
           "\n\n[[monitors]]\ndeviceid = '" + WINE_MONITOR +
           "'\nsetonstart = 1\nsetonchange = " + std::to_string(entry.setonchange) +
           "\nwidth = " + std::to_string(entry.size.width) + "\nheight = " + std::to_string(entry.size.height) + "\n";
}

// Wine's joint change reports success without a change, so a size other than the desktop's
// goes the per-monitor way after the read-back, which really resizes the desktop.
void expect_resolution(std::vector<std::string>& lines, Size& desktop, Size configured) {
    if (desktop != configured) {
        lines.push_back("SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + WINE_MONITOR + " läuft mit " +
                        size_text(desktop) + " statt " + size_text(configured) +
                        ", falle auf ChangeDisplaySettingsExW zurück");
        desktop = configured;
    }
    lines.push_back(resolution_set(configured));
}

std::string topology_set(const std::string& mode) {
    return "Topologie '" + mode + "' erfolgreich gesetzt";
}

// What Wine reports of another process, measured: GetProcessMemoryInfo gives the working set
// (an allocation of 64 KiB per apply shows as such) but no private bytes; GetProcessHandleCount
// and GetGuiResources give 0. The process's top-level windows can be counted.
struct ProcessFigures {
    std::size_t working_set = 0;
    int windows = 0;
};

BOOL CALLBACK count_window(HWND window, LPARAM search_address) {
    auto* search = reinterpret_cast<std::pair<DWORD, int>*>(search_address);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->first) {
        ++search->second;
    }
    return TRUE;
}

ProcessFigures figures_of(DWORD process_id) {
    ProcessFigures figures;
    {
        const unique_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
        if (!process) {
            return figures;
        }
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        if (GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) {
            figures.working_set = memory.WorkingSetSize;
        }
    }
    std::pair<DWORD, int> search{process_id, 0};
    EnumWindows(&count_window, reinterpret_cast<LPARAM>(&search));
    figures.windows = search.second;
    return figures;
}

std::set<std::filesystem::path> backup_set(const VeyraHome& home) {
    const auto found = backups_in(home.data_folder());
    return {found.begin(), found.end()};
}

using Soak = TrayRun;

TEST_F(Soak, BurstsAndMenuAppliesLeaveEveryApplyWholeAndTheProcessFlat) {
    const int bursts = std::max(2, count_from_environment("VEYRA_SOAK_BURSTS", 16));
    const int menu_applies = std::min(bursts, count_from_environment("VEYRA_SOAK_MENU_APPLIES", 6));
    const int menu_every = bursts / menu_applies;
    const int second_instance_every = 7;

    const HeldConfig plain{"extend", 1, MonitorEntry{1, desktop_}};
    // Edited, quiet on change, broken, repaired, removed: one after the other, over and over.
    const FileVariant variants[] = {
        {FileVariant::valid, {"clone", 1, MonitorEntry{1, {1024, 768}}}},
        {FileVariant::valid, {"extend", 0, MonitorEntry{0, {1280, 720}}}},
        {FileVariant::broken, {}},
        {FileVariant::valid, plain},
        {FileVariant::missing, {}},
    };
    // The warm-up ends after every kind of step has been done once.
    const int warm_up = std::min(bursts - 1, menu_every * static_cast<int>(std::size(variants)) + 1);

    write_bytes(home_.config_file(), config_text(plain));
    start();
    ASSERT_TRUE(wait_for_icon());
    LogFollower log(home_.log_file());
    const std::vector<std::string> startup = {
        "veyra gestartet",
        "Wende Konfiguration an (Auslöser: Start)",
        ONE_MONITOR,
        topology_set("extend"),
        resolution_set(desktop_),
        "Geräteänderungs-Benachrichtigungen registriert",
        "Tray-Icon erstellt",
    };
    ASSERT_EQ(log.wait_for(startup.size()), startup);
    const HWND watcher = wait_for_watcher_window(*veyra_);
    ASSERT_NE(watcher, nullptr);

    HeldConfig held = plain;
    Size desktop = desktop_;  // as the applies leave it
    std::optional<ProcessFigures> warm;
    std::size_t broken_kept = 0;
    std::optional<std::filesystem::path> broken_copy;  // the copy of BROKEN_FILE, once made
    int applies_done = 0;
    int instances = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        ASSERT_FALSE(veyra_->wait_for_exit(0)) << "veyra.exe has ended";

        // A burst: two to five arrivals and removals within a few hundred milliseconds, then
        // one apply two seconds after the last.
        const int events = 2 + burst % 4;
        for (int event = 0; event < events; ++event) {
            DWORD_PTR result = 0;
            ASSERT_NE(SendMessageTimeoutW(watcher, WM_DEVICECHANGE,
                                          event % 2 == 0 ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0, SMTO_NORMAL,
                                          10000, &result),
                      0);
            EXPECT_EQ(result, static_cast<DWORD_PTR>(TRUE));
            Sleep(static_cast<DWORD>(burst % 3) * 40);
        }
        std::vector<std::string> expected(static_cast<std::size_t>(events), EVENT_LINE);
        expected.push_back("Wende Konfiguration an (Auslöser: Änderung)");
        expected.push_back(ONE_MONITOR);
        if (held.setonchange == 1) {
            expected.push_back(topology_set(held.mode));
        }
        if (held.monitor->setonchange == 1) {
            expect_resolution(expected, desktop, held.monitor->size);
        }
        ASSERT_EQ(log.wait_for(expected.size()), expected);

        if (burst % second_instance_every == second_instance_every - 1) {
            ASSERT_EQ(home_.run({}), 0u);
            ASSERT_EQ(log.wait_for(1), std::vector<std::string>{SECOND_INSTANCE});
            ++instances;
        }

        if (burst % menu_every == 0 && applies_done < menu_applies) {
            const FileVariant& variant = variants[applies_done % std::size(variants)];
            const auto backups_before = backup_set(home_);
            std::vector<std::string> lines = {APPLY_CHOSEN};
            switch (variant.kind) {
                case FileVariant::valid:
                    write_bytes(home_.config_file(), config_text(variant.config));
                    held = variant.config;
                    break;
                case FileVariant::broken:
                    write_bytes(home_.config_file(), BROKEN_FILE);
                    lines.push_back(BROKEN_LINE);
                    held = HeldConfig{};
                    break;
                case FileVariant::missing:
                    std::filesystem::remove(home_.config_file());
                    lines.push_back("Keine config.toml gefunden unter " + utf8(home_.config_file()) +
                                    ", erstelle neue Konfiguration");
                    held = HeldConfig{};
                    break;
            }
            choose(Row::Apply);
            ASSERT_FALSE(HasFatalFailure());
            lines.push_back("Wende Konfiguration an (Auslöser: manuell)");
            lines.push_back(ONE_MONITOR);
            const bool adds_monitor = !held.monitor;
            if (adds_monitor) {
                lines.push_back("Neuer Monitor erkannt: " + WINE_MONITOR + " (" + size_text(desktop) +
                                ") - füge Standard-Eintrag hinzu");
                held.monitor = MonitorEntry{1, desktop};
            }
            const std::size_t kept_line = lines.size();
            lines.push_back(topology_set(held.mode));
            expect_resolution(lines, desktop, held.monitor->size);
            const bool keeps_copy = variant.kind == FileVariant::broken;
            std::vector<std::string> seen = log.wait_for(lines.size() + (keeps_copy ? 1 : 0));
            if (keeps_copy) {
                std::vector<std::filesystem::path> added;
                for (const auto& backup : backup_set(home_)) {
                    if (backups_before.count(backup) == 0) {
                        added.push_back(backup);
                    }
                }
                std::string kept;
                if (broken_copy) {
                    // The same bytes broken again: the copy made the first time serves.
                    ASSERT_TRUE(added.empty());
                    kept = "config.toml ist bereits gesichert als " + utf8(*broken_copy);
                } else {
                    ASSERT_EQ(added.size(), 1u);
                    EXPECT_EQ(read_bytes(added[0]), BROKEN_FILE);
                    broken_copy = added[0];
                    kept = "Fehlerhafte config.toml gesichert als " + utf8(added[0]);
                    ++broken_kept;
                }
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(kept_line), kept);
            }
            ASSERT_EQ(seen, lines);
            if (adds_monitor) {
                EXPECT_EQ(read_bytes(home_.config_file()), config_with_monitor(WINE_MONITOR, held.monitor->size));
            }
            ++applies_done;
        }

        if (burst == warm_up - 1) {
            warm = figures_of(veyra_->id());
        }
        if (bursts >= 100 && (burst + 1) % 100 == 0) {
            std::cout << "soak: " << burst + 1 << " of " << bursts << " bursts" << std::endl;
        }
    }
    ASSERT_TRUE(warm);
    const ProcessFigures end = figures_of(veyra_->id());
    EXPECT_EQ(backup_set(home_).size(), broken_kept);

    // Flat: after the warm-up every apply, menu and load is one of a kind done before, so what
    // the process holds must not grow with their number. Measured here: the working set moved by
    // 4 KiB over 100 bursts and 20 menu applies after the warm-up; the bound of 1 MiB catches a
    // leak of 1 KiB per step in the long run, and one of a few hundred KiB in the short one.
    constexpr std::size_t WORKING_SET_GROWTH_BOUND = 1024 * 1024;
    EXPECT_GT(end.working_set, 0u);
    EXPECT_LE(end.working_set, warm->working_set + WORKING_SET_GROWTH_BOUND);
    EXPECT_EQ(end.windows, warm->windows);
    std::cout << "soak: " << bursts << " bursts, " << applies_done << " menu applies, " << instances
              << " second instances; working set " << warm->working_set / 1024 << " KiB after the warm-up, "
              << end.working_set / 1024 << " KiB at the end (bound: +" << WORKING_SET_GROWTH_BOUND / 1024
              << " KiB); top-level windows " << warm->windows << " -> " << end.windows << std::endl;

    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
    EXPECT_EQ(log.wait_for(2), (std::vector<std::string>{"Tray: 'Beenden' ausgewählt", "veyra beendet"}));

    // The whole log, read afresh: as many menu choices and applies as the run asked for.
    const std::vector<std::string> whole = home_.log_messages();
    EXPECT_EQ(count(whole, APPLY_CHOSEN), menu_applies);
    EXPECT_EQ(count(whole, "Wende Konfiguration an (Auslöser: manuell)"), menu_applies);
    EXPECT_EQ(count(whole, "Wende Konfiguration an (Auslöser: Änderung)"), bursts);
}

}  // namespace
}  // namespace veyra::tests
