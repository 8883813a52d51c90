// veyra.exe killed at random moments while it saves a large config.toml: afterwards the folder
// holds the complete old file or the complete new one, never a torn one, and after the next
// start no temporary file is left; a file that does not load survives whole as its kept copy.
//
// VEYRA_KILLS sets the number of kills per case (scripts/kill-saves runs a few hundred),
// VEYRA_KILL_SECONDS the time after which a case stops killing (0: none; by default it ends well
// within ctest's timeout on a slow machine, and says so), VEYRA_KILL_SEED the seed of the kill
// moments (printed, so that a failure can be replayed).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>

#include "common/handles_win.hpp"
#include "config/config_format.hpp"
#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

namespace fs = std::filesystem;

// Enough entries that the save takes a while (the file is about 1.2 MB); none is the Wine
// desktop's monitor, so every run adds that one and saves.
constexpr unsigned ENTRIES = 10000;
constexpr unsigned CALIBRATION_RUNS = 3;

unsigned setting(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != 0 ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

std::uint64_t seed_setting() {
    if (const char* text = std::getenv("VEYRA_KILL_SEED"); text != nullptr && *text != 0) {
        return std::strtoull(text, nullptr, 10);
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart);
}

double now_ms() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

Config many_monitors(GlobalConfig global) {
    Config config{std::move(global), {}};
    for (unsigned i = 0; i < ENTRIES; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "DISPLAY\\KIL%04X\\5&1A2B3C4D&0&UID%u", i, i);
        config.monitors.push_back({id, 0, 0, 1920, 1080});
    }
    return config;
}

Config with_wine_monitor(Config config, Size desktop) {
    config.monitors.push_back({WINE_MONITOR, 1, 1, desktop.width, desktop.height});
    return config;
}

struct KillCase {
    const char* what;
    std::string old_text;
    std::string new_text;  // what veyra renders for the old configuration plus the Wine monitor
    bool kept;             // whether the old text is to be kept as a copy ("config.defekt-...")
};

// A file veyra loads. Its global setonstart of 0 spares each run the wait after a topology
// switch, so the save is a good part of a run.
KillCase loading_case(Size desktop) {
    const Config old = many_monitors({"extend", 0, 1});
    return {"a large file that loads", render_config(old).value(),
            render_config(with_wine_monitor(old, desktop)).value(), false};
}

// The same entries, and a last one without height: the whole file does not load, and the save
// copies it (slowly) before it writes the defaults with the Wine monitor.
KillCase broken_case(Size desktop) {
    return {"a large file that does not load",
            render_config(many_monitors({"extend", 0, 1})).value() +
                "\n[[monitors]]\ndeviceid = 'DISPLAY\\KIL\\X'\nwidth = 1920\n",
            render_config(with_wine_monitor(Config{}, desktop)).value(), true};
}

// The names veyra's save passes through, beside config.toml.
const char* const TEMPORARY_NAMES[] = {"config.toml.tmp", "config.toml.old.tmp", "config.toml.copy.tmp"};
const std::regex KEPT_COPY(R"(config\.defekt-\d{8}-\d{6}(-\d+)?\.toml)");

// What one look at the data folder found.
struct Folder {
    std::map<std::string, std::string> files;  // name -> bytes, the log left out
    bool has(const std::string& name) const { return files.count(name) != 0; }
    std::vector<std::string> kept_copies() const {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) {
            if (std::regex_match(name, KEPT_COPY)) {
                names.push_back(name);
            }
        }
        return names;
    }
    bool any_temporary() const {
        return std::any_of(std::begin(TEMPORARY_NAMES), std::end(TEMPORARY_NAMES),
                           [&](const char* name) { return has(name); });
    }
};

Folder look(const VeyraHome& home) {
    Folder folder;
    for (const auto& entry : fs::directory_iterator(home.data_folder())) {
        const std::string name = utf8(entry.path().filename());
        if (name != "veyra.log") {
            folder.files[name] = read_bytes(entry.path());
        }
    }
    return folder;
}

// Where a save stood when it was stopped, as the files show it.
enum class Moment {
    Before,          // config.toml is the old file and nothing else is there
    WritingCopy,     // the kept copy's temporary file is there
    CopyMade,        // the kept copy has its name, the new text is not begun
    WritingNew,      // the new text's temporary file is there, config.toml is the old file
    InsideReplace,   // config.toml moved aside, the new text not yet in its place
    MovedAsideLeft,  // config.toml is the new file, the moved-aside old one is still there
    After,           // config.toml is the new file and no temporary file is there
};
constexpr const char* MOMENT_NAMES[] = {
    "before the save (nothing written yet)",
    "writing the kept copy",
    "kept copy made, new text not begun",
    "writing the new text",
    "inside ReplaceFileW: no config.toml, old one moved aside",
    "replaced, moved-aside file not yet removed",
    "after the save",
};

Moment moment_of(const Folder& folder, const KillCase& c) {
    if (!folder.has("config.toml")) {
        return Moment::InsideReplace;
    }
    const bool is_new = folder.files.at("config.toml") == c.new_text;
    if (is_new) {
        return folder.has("config.toml.old.tmp") ? Moment::MovedAsideLeft : Moment::After;
    }
    if (folder.has("config.toml.copy.tmp")) {
        return Moment::WritingCopy;
    }
    if (folder.has("config.toml.tmp")) {
        return Moment::WritingNew;
    }
    return folder.kept_copies().empty() ? Moment::Before : Moment::CopyMade;
}

// How a kill moment is chosen.
enum class Aim { Anywhere, NearSave, InsideSave, AtReplace };
constexpr unsigned AIMS = 4;
constexpr const char* AIM_NAMES[AIMS] = {"anywhere", "near", "inside", "replace"};

// What may stand in the folder at any moment: config.toml is the old or the new file (or, only
// between ReplaceFileW's two steps, moved aside whole), no name but veyra's own, and a kept copy
// only whole.
void check_any_moment(const Folder& folder, const KillCase& c) {
    for (const auto& [name, bytes] : folder.files) {
        const bool known = name == "config.toml" || std::regex_match(name, KEPT_COPY) ||
                           std::any_of(std::begin(TEMPORARY_NAMES), std::end(TEMPORARY_NAMES),
                                       [&](const char* temporary) { return name == temporary; });
        EXPECT_TRUE(known) << "unexpected file " << name;
    }
    if (folder.has("config.toml")) {
        const std::string& config = folder.files.at("config.toml");
        EXPECT_TRUE(config == c.old_text || config == c.new_text)
            << "config.toml is neither the old nor the new file (" << config.size() << " bytes)";
    } else {
        ASSERT_TRUE(folder.has("config.toml.old.tmp")) << "no config.toml and no moved-aside copy of it";
    }
    if (folder.has("config.toml.old.tmp")) {
        EXPECT_TRUE(folder.files.at("config.toml.old.tmp") == c.old_text) << "the moved-aside file is not whole";
    }
    const auto kept = folder.kept_copies();
    EXPECT_LE(kept.size(), c.kept ? 1u : 0u);
    for (const auto& name : kept) {
        EXPECT_TRUE(folder.files.at(name) == c.old_text)
            << name << " is not a whole copy (" << folder.files.at(name).size() << " of " << c.old_text.size()
            << " bytes)";
    }
    if (c.kept && folder.has("config.toml") && folder.files.at("config.toml") != c.old_text) {
        EXPECT_EQ(kept.size(), 1u) << "the old file was replaced without its kept copy";
    }
}

// After a start that ran to its end: the new file, the kept copy if any, nothing else.
void check_settled(const Folder& folder, const KillCase& c) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : folder.files) {
        names.push_back(std::regex_match(name, KEPT_COPY) ? "kept copy" : name);
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        c.kept ? std::vector<std::string>{"config.toml", "kept copy"} : std::vector<std::string>{"config.toml"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(folder.has("config.toml") && folder.files.at("config.toml") == c.new_text)
        << "config.toml is not the new file ("
        << (folder.has("config.toml") ? std::to_string(folder.files.at("config.toml").size()) + " bytes" : "missing")
        << ")";
    for (const auto& name : folder.kept_copies()) {
        EXPECT_TRUE(folder.files.at(name) == c.old_text) << name << " is not a whole copy";
    }
}

void reset(const VeyraHome& home, const KillCase& c) {
    for (const auto& entry : fs::directory_iterator(home.data_folder())) {
        fs::remove(entry.path());
    }
    write_bytes(home.config_file(), c.old_text);
}

// When the save shows in the folder within a run, measured by watching one run to its end.
struct RunTiming {
    double end_ms = 0;           // the process has ended
    double first_change_ms = 0;  // the first file of the save appeared
    double saved_ms = 0;         // config.toml is the new file and the temporary files are gone
};

RunTiming time_one_run(const VeyraHome& home, const KillCase& c) {
    reset(home, c);
    const std::uint64_t old_size = c.old_text.size();
    RunTiming timing;
    bool changed = false;
    bool saved = false;
    const double start = now_ms();
    ChildProcess veyra = home.start({L"--apply-now"});
    for (;;) {
        const bool ended = veyra.wait_for_exit(0).has_value();
        const double at = now_ms() - start;
        // Names and sizes only: reading the whole file on each look would slow the watch.
        bool temporary = false;
        bool config_new = false;
        bool anything = false;
        WIN32_FIND_DATAW entry{};
        if (const unique_find search(FindFirstFileW((home.data_folder() / "*").c_str(), &entry)); search) {
            do {
                const std::string name = utf8(entry.cFileName);
                const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
                if (name == "config.toml") {
                    config_new = size != old_size;
                } else if (name != "." && name != ".." && name != "veyra.log") {
                    anything = true;
                    temporary = temporary || (name.size() > 4 && name.substr(name.size() - 4) == ".tmp");
                }
            } while (FindNextFileW(search.get(), &entry));
        }
        if (!changed && (anything || config_new)) {
            changed = true;
            timing.first_change_ms = at;
        }
        if (!saved && config_new && !temporary) {
            saved = true;
            timing.saved_ms = at;
        }
        if (ended) {
            timing.end_ms = at;
            break;
        }
        // Each look asks the wine server for a handle, as veyra's file calls do: looking
        // without a pause would slow veyra down and so shift the window being measured.
        Sleep(1);
    }
    if (!saved) {
        throw std::runtime_error("a run that was not killed did not save");
    }
    check_settled(look(home), c);
    return timing;
}

// How long a run takes when nobody watches it.
double time_plain_run(const VeyraHome& home, const KillCase& c) {
    reset(home, c);
    const double start = now_ms();
    if (home.run({L"--apply-now"}) != 0) {
        throw std::runtime_error("a run that was not killed did not end with 0");
    }
    return now_ms() - start;
}

void kill_during_saves(const KillCase& c, unsigned kills) {
    const double budget_ms = 1000.0 * setting("VEYRA_KILL_SECONDS", 75);
    const double begun = now_ms();
    VeyraHome home;
    const std::uint64_t seed = seed_setting();
    std::printf("[ kills    ] %s (%zu bytes): %u kills, seed %llu (replay with VEYRA_KILL_SEED=%llu)\n", c.what,
                c.old_text.size(), kills, static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));

    // Measured first: how long a run takes, and where within it the save shows.
    double run_ms = 0;
    double first_change_ms = 1e9;
    double saved_ms = 0;
    std::array<double, CALIBRATION_RUNS> windows{};
    for (unsigned i = 0; i < CALIBRATION_RUNS; ++i) {
        run_ms = std::max(run_ms, time_plain_run(home, c));
        const RunTiming one = time_one_run(home, c);
        std::printf("[ kills    ] watched run %u: the save shows from %.1f to %.1f ms, the run ends at %.1f ms\n",
                    i + 1, one.first_change_ms, one.saved_ms, one.end_ms);
        first_change_ms = std::min(first_change_ms, one.first_change_ms);
        saved_ms = std::max(saved_ms, one.saved_ms);
        windows[i] = one.saved_ms - one.first_change_ms;
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    // The middle of the watched windows: one run slowed by the machine would otherwise stretch
    // the aims inside the save and at its replace past the save's end.
    std::sort(windows.begin(), windows.end());
    const double window_ms = windows[CALIBRATION_RUNS / 2];
    std::printf("[ kills    ] a run takes up to %.1f ms unwatched\n", run_ms);

    // A quarter of the kill moments lie anywhere in the run, a quarter near the save, a quarter
    // inside it and a quarter at its ReplaceFileW. Runs differ by some milliseconds, and a
    // watched run is slower than one that is not, so the aim near the save follows the kills:
    // later after one that came before the save, earlier after one that came after it. A kill
    // inside the save is timed from the moment its first file appears, to reach the steps between
    // its file operations; the aim at ReplaceFileW, whose two steps lie a fraction of a
    // millisecond apart, follows the kills in the same way.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> anywhere(0.0, run_ms);
    const double spread = std::max(3 * window_ms, 6.0);
    std::uniform_real_distribution<double> around(-spread, spread);
    std::uniform_real_distribution<double> inside(0.0, 1.5 * window_ms);
    std::uniform_real_distribution<double> around_replace(-0.5, 0.5);
    double aim = (first_change_ms + saved_ms) / 2;
    double replace_aim = 0.8 * window_ms;
    const std::wstring first_files[] = {(home.data_folder() / "config.toml.copy.tmp").wstring(),
                                        (home.data_folder() / "config.toml.tmp").wstring()};
    // The watch for the first file takes a core: on a small machine it slowed the run it
    // watched and everything beside it. So it begins shortly before the earliest first file
    // seen, and earlier from then on after a run whose file was there at its first look.
    double watch_lead_ms = std::max(50.0, 0.2 * first_change_ms);

    std::map<Moment, std::array<unsigned, AIMS>> landed;
    unsigned ran_to_end = 0;
    unsigned made = 0;  // kills made so far
    for (; made < kills && !::testing::Test::HasFailure(); ++made) {
        if (budget_ms > 0 && now_ms() - begun > budget_ms) {
            std::printf("[ kills    ] time is up after %u of %u kills\n", made, kills);
            break;
        }
        const Aim kind = static_cast<Aim>(made % AIMS);
        const double delay = kind == Aim::Anywhere     ? anywhere(random)
                             : kind == Aim::NearSave   ? std::max(0.0, aim + around(random))
                             : kind == Aim::InsideSave ? inside(random)
                                                       : std::max(0.0, replace_aim + around_replace(random));
        SCOPED_TRACE("kill " + std::to_string(made + 1) + ", " + AIM_NAMES[made % AIMS] + ", " + std::to_string(delay) +
                     " ms");
        reset(home, c);
        double from = now_ms();
        ChildProcess veyra = home.start({L"--apply-now"});
        if (kind == Aim::InsideSave || kind == Aim::AtReplace) {
            if (const double rest = first_change_ms - watch_lead_ms; rest > 1) {
                Sleep(static_cast<DWORD>(rest));
            }
            // GetFileAttributesW does not go through the wine server, so this watch does not
            // slow veyra down; asking whether the process has ended does, so that is done rarely.
            for (unsigned look_count = 1;; ++look_count) {
                if (std::any_of(std::begin(first_files), std::end(first_files), [](const std::wstring& name) {
                        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
                    })) {
                    if (look_count == 1) {
                        watch_lead_ms *= 1.5;
                        std::printf(
                            "[ kills    ] the save had begun before the watch; from now on the watch "
                            "begins %.1f ms before the earliest first file measured\n",
                            watch_lead_ms);
                    }
                    break;
                }
                if (look_count % 4096 == 0 && veyra.wait_for_exit(0)) {
                    break;
                }
            }
            from = now_ms();
        }
        const double wake = from + delay;
        if (delay > 2) {
            Sleep(static_cast<DWORD>(delay - 2));
        }
        while (now_ms() < wake) {
        }
        if (veyra.wait_for_exit(0)) {
            ++ran_to_end;
        } else {
            veyra.terminate();
        }

        const Folder folder = look(home);
        const Moment moment = moment_of(folder, c);
        ++landed[moment][made % AIMS];
        check_any_moment(folder, c);
        if (kind == Aim::NearSave && moment == Moment::Before) {
            aim += spread / 4;
        } else if (kind == Aim::NearSave && moment == Moment::After) {
            aim -= spread / 4;
        } else if (kind == Aim::AtReplace && moment < Moment::InsideReplace) {
            replace_aim += 0.1;
        } else if (kind == Aim::AtReplace && moment > Moment::InsideReplace) {
            replace_aim -= 0.1;
        }
        if (moment == Moment::Before || moment == Moment::After) {
            continue;  // nothing to put right: the next start is a plain run
        }
        // The next start puts right what the kill left and, with config.toml old again, saves.
        SCOPED_TRACE(std::string("after the next start; the kill left: ") + MOMENT_NAMES[static_cast<int>(moment)]);
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);
        check_settled(look(home), c);
    }

    std::printf("[ kills    ]   %-9s%-9s%-9s%-9s where the save stood\n", AIM_NAMES[0], AIM_NAMES[1], AIM_NAMES[2],
                AIM_NAMES[3]);
    unsigned during = 0;
    for (const auto& [moment, counts] : landed) {
        std::printf("[ kills    ] %7u%9u%9u%9u   %s\n", counts[0], counts[1], counts[2], counts[3],
                    MOMENT_NAMES[static_cast<int>(moment)]);
        if (moment != Moment::Before && moment != Moment::After) {
            during += counts[0] + counts[1] + counts[2] + counts[3];
        }
    }
    std::printf(
        "[ kills    ] %u kills during the save, each followed by a start that was checked; %u came after "
        "the process had ended\n",
        during, ran_to_end);
    // Without kills inside the save there is nothing to show: the measured window was missed.
    if (made >= 20) {
        EXPECT_GT(during, 0u) << "no kill landed during a save";
    }
}

TEST(KillDuringSave, AFileThatLoadsIsAlwaysTheWholeOldOrTheWholeNewOne) {
    kill_during_saves(loading_case(desktop_size()), setting("VEYRA_KILLS", 100));
}

TEST(KillDuringSave, AFileThatDoesNotLoadSurvivesWholeInConfigTomlOrItsKeptCopy) {
    // Fewer by default: each run of the default configuration waits 500 ms after its save.
    kill_during_saves(broken_case(desktop_size()), setting("VEYRA_KILLS", 48));
}

}  // namespace
}  // namespace veyra::tests
