// Measures veyra.exe against veyra_baseline.exe (tests/bench/baseline), the plainest program of
// the same job, as whole processes under Wine: the one-shot run's wall time with 1 and with
// 10,000 monitor entries in config.toml, and in the tray run the time to the icon, the working
// set 10 s after the start and the CPU time and wake-ups of 60 s of idling. The runs alternate
// between the two programs, each with an APPDATA of its own; every figure is given as minimum,
// median and maximum, with the ratio of the medians. scripts/bench runs it (minutes); --quick
// runs each measurement once with tiny counts, as the tests' check that it still works.
//
// usage: veyra_process_bench.exe [--quick] [--apply-runs N] [--tray-runs N]
//                                [--large-config FILE] [--tomllib-ms MIN MEDIAN MAX RUNS]
//        veyra_process_bench.exe --write-large-config FILE
// The programs are taken from the folder of this one. FILE is a config.toml with 10,000
// entries as --write-large-config writes it, so that another parser can be timed on the same
// bytes; --tomllib-ms brings that parser's times in, to be printed beside veyra's.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/handles_win.hpp"
#include "config/config.hpp"
#include "config/config_format.hpp"
#include "e2e_support.hpp"
#include "host_process.hpp"
#include "watcher/timer_ids.hpp"

namespace veyra::tests {
namespace {

// The pause between two looks at the window and the log, and so roughly how late the tray run's
// times can be.
constexpr DWORD POLL_MS = 5;
constexpr double SETTLE_WAIT_MS = 500;  // both programs wait this long after the topology switch
// The goals are upper limits for veyra's median divided by the baseline's: 1.05 allows 5 % more.
constexpr double APPLY_GOAL = 1.05;
constexpr double WORKING_SET_GOAL = 1.10;
constexpr std::size_t LARGE_ENTRIES = 10000;
constexpr std::size_t QUICK_LARGE_ENTRIES = 200;

// Milliseconds from an arbitrary starting point, so only differences between two calls mean
// anything. The counter's frequency is fixed while the system runs and is asked for once.
double now_ms() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // The conversion to double comes before the multiplication, so a large counter cannot
    // overflow. A counter of 25,000,000 at 10,000,000 ticks per second gives 2500 ms.
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

// Takes a point on now_ms's scale, not a duration, and returns at once when it has passed. The
// cast drops the fraction: with 12.7 ms left it asks for 12 ms.
void sleep_until(double deadline_ms) {
    const double left = deadline_ms - now_ms();
    if (left > 0) {
        Sleep(static_cast<DWORD>(left));
    }
}

struct Summary {
    std::size_t runs = 0;
    double min = 0;
    double median = 0;
    double max = 0;
};

// Takes the values by copy, as it sorts them. No values means no median, so an empty list throws
// instead of giving zeros that would look measured.
Summary summarize(std::vector<double> values) {
    if (values.empty()) {
        throw std::logic_error("no runs to summarize");
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // With 5 values the median is the one at index 2; with 4 it is the mean of those at 1 and 2.
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {n, values.front(), median, values.back()};
}

// What differs between the two programs, so that the same measuring functions serve both.
// monitor_name has to match the program's log text exactly, since run_apply_now compares the whole
// line.
struct Program {
    const char* name;  // the file name, also the label in the output
    const wchar_t* window_class;
    const wchar_t* window_title;
    std::string monitor_name;  // how its result line names the desktop's monitor
    double icon_delay_ms;      // the least time from its start to its tray icon

    std::filesystem::path exe() const { return program_folder() / name; }
};

// Does not return: the exception goes up to wmain and ends the whole benchmark, so no figure is
// printed from a run that went wrong.
[[noreturn]] void fail(const Program& program, const std::string& what) {
    throw std::runtime_error(std::string(program.name) + ": " + what);
}

bool has_message(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// rfind with position 0 can match only at the start, which makes it a prefix test that does not
// search the rest of the message.
bool has_prefix(const std::vector<std::string>& messages, const std::string& prefix) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.rfind(prefix, 0) == 0; });
}

// config.toml in veyra's own layout: `entries` monitors, the desktop's one last (so that veyra's
// look-ups pass all others), every one at the desktop's size (the baseline reads the first).
std::string config_text(std::size_t entries, Size size) {
    // The loop starts at 1 because the desktop's monitor, added after it, makes up the number: 200
    // entries are 199 invented ones and the real one, and 1 entry is the real one alone.
    Config config;
    for (std::size_t i = 1; i < entries; ++i) {
        config.monitors.push_back(
            {"DISPLAY\\DEL" + std::to_string(1000 + i % 9000) + "\\5&1A2B3C4D&0&UID" + std::to_string(i), 1, 1,
             size.width, size.height});
    }
    config.monitors.push_back({WINE_MONITOR, 1, 1, size.width, size.height});
    Result<std::string> text = render_config(config);
    if (!text) {
        throw std::runtime_error("config.toml cannot be rendered: " + text.error());
    }
    return std::move(text).value();
}

// ---- --apply-now ------------------------------------------------------------------------------

double run_apply_now(const Program& program, const std::string& config, Size size) {
    // Times one whole --apply-now process and returns the milliseconds only after checking the
    // exit code, the log and the least possible time. The log check is needed because the baseline
    // exits with 0 even when a step of apply failed.
    VeyraHome home;
    write_bytes(home.config_file(), config);
    // The clock starts after config.toml is written and stops before the log is read, so neither
    // file access of this process is counted.
    const double start = now_ms();
    ChildProcess child = home.start({L"--apply-now"}, {}, std::nullopt, program.exe());
    const auto code = child.wait_for_exit(RUN_TIMEOUT_MS);
    const double elapsed = now_ms() - start;
    if (!code) {
        fail(program, "--apply-now did not end within 30 s");
    }
    if (*code != 0) {
        fail(program, "--apply-now ended with exit code " + std::to_string(*code));
    }
    // A run that did not do the whole job would be fast for the wrong reason.
    const auto messages = home.log_messages();
    // Both programs log this same sentence and differ only in how they name the monitor, so one
    // comparison covers both. It also proves that the size from config.toml was used.
    const std::string applied = "Auflösung für " + program.monitor_name + " auf " + std::to_string(size.width) + "x" +
                                std::to_string(size.height) + " gesetzt";
    if (!has_message(messages, applied)) {
        fail(program, "the log of --apply-now lacks \"" + applied + "\"");
    }
    if (has_prefix(messages, "Neuer Monitor erkannt")) {
        fail(program, "took the desktop's monitor for a new one: config.toml was not read as written");
    }
    // The wait alone takes this long, so a shorter time means the program did not go through it.
    if (elapsed < SETTLE_WAIT_MS) {
        fail(program, "--apply-now ended in less than its 500 ms settle wait");
    }
    return elapsed;
}

// ---- tray run ---------------------------------------------------------------------------------

double filetime_ms(const FILETIME& time) {
    // A FILETIME counts in units of 100 ns, of which 10,000 make a millisecond: 150,000 units are
    // 15 ms. The halves are joined by way of ULARGE_INTEGER because FILETIME need not be aligned
    // for a 64-bit read.
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e4;
}

// Kernel and user time of every thread of the process, by GetThreadTimes.
double thread_times_ms(DWORD process_id) {
    // A thread snapshot covers the whole system whatever process id is passed, which is why the
    // loop filters by owner.
    const unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) {
        throw std::runtime_error("CreateToolhelp32Snapshot failed");
    }
    double total = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != process_id) {
            continue;
        }
        // A thread may end between the snapshot and this call. It is then left out, so the total
        // covers the threads that could still be opened and not those that ended earlier.
        if (const unique_handle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
            thread) {
            FILETIME created, ended, kernel, user;
            if (GetThreadTimes(thread.get(), &created, &ended, &kernel, &user)) {
                total += filetime_ms(kernel) + filetime_ms(user);
            }
        }
    }
    return total;
}

double process_times_ms(HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) {
        throw std::runtime_error("GetProcessTimes failed");
    }
    return filetime_ms(kernel) + filetime_ms(user);
}

// One reading of running totals, not of a span of time: run_tray takes one at each end of the idle
// window and subtracts. The two optionals stay empty when no Linux process was found.
struct CpuReading {
    double thread_times = 0;
    double process_times = 0;      // GetProcessTimes of the program
    double own_process_times = 0;  // GetProcessTimes of this process, read right after
    std::optional<HostCpu> host;
    std::optional<HostCpu> server;
};

// CPU time and switches become differences, while threads is the count at the end of the window.
// If either reading is missing there is no difference to give.
std::optional<HostCpu> host_delta(const std::optional<HostCpu>& before, const std::optional<HostCpu>& after) {
    if (!before || !after) {
        return std::nullopt;
    }
    return HostCpu{after->runtime_ms - before->runtime_ms, after->voluntary_switches - before->voluntary_switches,
                   after->threads};
}

// Both values are in milliseconds. With 10000 and 60000 the working set is read 10 s after the
// start and the CPU window runs from there for 60 s; 0 and 300 make the quick run.
struct TrayPlan {
    double working_set_after_ms;  // from the start
    double idle_ms;               // the CPU window, from the working set's reading on
};

struct TrayRun {
    double window_ms = 0;  // start to the program's window
    double icon_ms = 0;    // start to "Tray-Icon erstellt" in the log
    double working_set_kib = 0;
    double peak_working_set_kib = 0;
    double idle_ms = 0;  // the CPU window as it was
    double thread_cpu_ms = 0;
    double process_times_ms = 0;
    // The totals at the window's end: GetProcessTimes on the program and on this process, and
    // the program's thread times. GetProcessTimes is real when it agrees with the thread times.
    double process_times_total_ms = 0;
    double own_process_times_total_ms = 0;
    double thread_times_total_ms = 0;
    bool process_times_are_own = false;  // GetProcessTimes gave this process's times, not the program's
    std::optional<HostCpu> host;
    std::optional<HostCpu> server;
};

// Runs one tray process from start to WM_CLOSE: it polls for the window and the icon, waits for
// the planned moment, reads the working set, takes two CPU readings around the idle time and
// closes the program. It returns a result only if the program lived through all of that and then
// ended with code 0.
TrayRun run_tray(const Program& program, const std::string& config, const TrayPlan& plan) {
    VeyraHome home;
    write_bytes(home.config_file(), config);
    const double start = now_ms();
    ChildProcess child = home.start({}, {}, std::nullopt, program.exe());

    TrayRun run;
    HWND window = nullptr;
    bool icon = false;
    // Window and log line may appear in either order, so each is looked for until it is found and
    // its time is kept from the first sighting.
    while (window == nullptr || !icon) {
        if (window == nullptr) {
            window = wait_for_window(child.id(), program.window_class, program.window_title, 0);
            if (window != nullptr) {
                run.window_ms = now_ms() - start;
            }
        }
        if (!icon) {
            const auto messages = home.log_messages();
            // The assignment inside the condition is intended: icon becomes true once and ends the
            // search in the log.
            if ((icon = has_message(messages, "Tray-Icon erstellt"))) {
                run.icon_ms = now_ms() - start;
            } else if (has_prefix(messages, "Konnte Tray-Icon nicht erstellen")) {
                fail(program, "logged that it could not create its tray icon");
            }
        }
        // A program that ended early is reported here at once instead of after the full timeout.
        if (child.wait_for_exit(0)) {
            fail(program, "ended before it showed its tray icon");
        }
        if (now_ms() - start > RUN_TIMEOUT_MS) {
            fail(program, "no window and \"Tray-Icon erstellt\" within 30 s");
        }
        if (window == nullptr || !icon) {
            Sleep(POLL_MS);
        }
    }

    // The moment counts from the process's start, not from its icon, so both programs are read at
    // the same age although veyra's icon comes much later. With 0, as in the quick run, the moment
    // has passed and the reading follows at once.
    sleep_until(start + plan.working_set_after_ms);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(child.handle(), &memory, sizeof memory) || memory.WorkingSetSize == 0) {
        fail(program, "GetProcessMemoryInfo gave no working set");
    }
    run.working_set_kib = static_cast<double>(memory.WorkingSetSize) / 1024;
    run.peak_working_set_kib = static_cast<double>(memory.PeakWorkingSetSize) / 1024;

    const auto host_pid = find_host_process(program.name);
    // The server's process may carry either name, so the second is tried when the first is not
    // found.
    auto server_pid = find_host_process("wineserver64");
    if (!server_pid) {
        server_pid = find_host_process("wineserver");
    }
    // Outside Wine both ids are expected to be empty, and the run goes on without Linux figures.
    // Under Wine an empty one is an error, as the exact figures would otherwise drop out of the
    // output unnoticed.
    if (under_wine() && (!host_pid || !server_pid)) {
        fail(program, "its Linux process or the wineserver's was not found in /proc");
    }
    // Both readings go through this one function in the same order, so what the reading itself
    // costs falls on both ends alike. The program's and this process's GetProcessTimes follow each
    // other directly because they are compared to within one clock tick.
    const auto read_cpu = [&] {
        CpuReading reading;
        reading.thread_times = thread_times_ms(child.id());
        reading.process_times = process_times_ms(child.handle());
        reading.own_process_times = process_times_ms(GetCurrentProcess());
        reading.host = host_pid ? read_host_cpu(*host_pid) : std::nullopt;
        reading.server = server_pid ? read_host_cpu(*server_pid) : std::nullopt;
        return reading;
    };
    const double idle_start = now_ms();
    const CpuReading before = read_cpu();
    sleep_until(idle_start + plan.idle_ms);
    const CpuReading after = read_cpu();
    // Measured after the second reading, so it holds the time both readings took and is somewhat
    // longer than planned. The number of expected menu polls is worked out from this real length.
    run.idle_ms = now_ms() - idle_start;
    // A program that had died would show no CPU use and look perfectly idle, so it has to be ruled
    // out before the differences are used.
    if (child.wait_for_exit(0)) {
        fail(program, "ended while it idled");
    }
    run.thread_cpu_ms = after.thread_times - before.thread_times;
    run.process_times_ms = after.process_times - before.process_times;
    run.process_times_total_ms = after.process_times;
    run.own_process_times_total_ms = after.own_process_times;
    run.thread_times_total_ms = after.thread_times;
    // Times counted by the same 10 ms clock ticks agree to within one tick when they are one.
    run.process_times_are_own = std::abs(before.process_times - before.own_process_times) <= 10 &&
                                std::abs(after.process_times - after.own_process_times) <= 10;
    run.host = host_delta(before.host, after.host);
    run.server = host_delta(before.server, after.server);

    // In the baseline WM_CLOSE leads through DefWindowProcW to WM_DESTROY, which removes the icon
    // and ends the message loop with code 0.
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto code = child.wait_for_exit(RUN_TIMEOUT_MS);
    // An empty optional is unequal to 0 as well, so this catches both a timeout and a bad exit
    // code; the message then tells them apart.
    if (code != 0u) {
        fail(program, code ? "ended with exit code " + std::to_string(*code) : "did not end after WM_CLOSE");
    }
    // For the baseline the least time is 0, so this can fail only for veyra. An icon before its
    // own start delay would mean that the time measured is not the one intended.
    if (run.icon_ms < program.icon_delay_ms) {
        fail(program, "showed its icon before its tray start timer could have fired");
    }
    return run;
}

// ---- output -----------------------------------------------------------------------------------

void print_heading(const std::string& text) {
    std::printf("\n== %s\n", text.c_str());
}

void print_row(const std::string& label, const Summary& summary, const char* unit) {
    // The widths match those in print_columns and print_count_row, so the figures stand under
    // their headings. A label of more than 40 characters pushes its row to the right.
    std::printf("   %-40s %10.1f %10.1f %10.1f %s\n", label.c_str(), summary.min, summary.median, summary.max, unit);
}

void print_count_row(const std::string& label, const Summary& summary) {
    std::printf("   %-40s %10.0f %10.0f %10.0f\n", label.c_str(), summary.min, summary.median, summary.max);
}

void print_columns() {
    std::printf("   %-40s %10s %10s %10s\n", "", "minimum", "median", "maximum");
}

// A median of 0 is possible here, for instance when idle CPU time counted in 10 ms steps does not
// reach one step, so the division is replaced by a note.
std::string ratio_text(double veyra, double baseline) {
    if (baseline <= 0) {
        return "-- (the baseline's median is 0)";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", veyra / baseline);
    return text;
}

// The ratio of the medians and, with a goal, whether it is met or by how much it is missed.
// Returns false when a goal is missed.
bool print_ratio(const Summary& veyra, const Summary& baseline, std::optional<double> goal,
                 const std::string& label = "veyra / baseline (medians)") {
    std::printf("   %-40s %10s", label.c_str(), ratio_text(veyra.median, baseline.median).c_str());
    if (!goal) {
        std::printf("\n");
        return true;
    }
    // Not guarded against 0 like ratio_text. The two calls with a goal pass wall times and working
    // sets, and the runs reject a time below 500 ms and a working set of 0.
    const double ratio = veyra.median / baseline.median;
    if (ratio <= *goal) {
        std::printf("   goal at most %.2f: met\n", *goal);
        return true;
    }
    // Medians of 561 and 510 against a goal of 1.05 give a ratio of 1.100: missed by 0.050, and
    // 4.8 % over the goal.
    std::printf("   goal at most %.2f: MISSED by %.3f (veyra %.1f %% over the goal)\n", *goal, ratio - *goal,
                (ratio / *goal - 1) * 100);
    return false;
}

// field is a callable that picks one number out of a run, so one list of runs can feed many rows.
// The list must not be empty, or summarize throws.
template <class Field>
Summary summarize_runs(const std::vector<TrayRun>& runs, Field field) {
    std::vector<double> values;
    for (const TrayRun& run : runs) {
        values.push_back(field(run));
    }
    return summarize(values);
}

// One run without Linux figures makes the whole summary empty, so medians are not taken over part
// of the runs. The test comes before field is called, which lets the callables dereference host
// and server without a check.
template <class Field>
std::optional<Summary> summarize_host(const std::vector<TrayRun>& runs, Field field) {
    std::vector<double> values;
    for (const TrayRun& run : runs) {
        if (!run.host || !run.server) {
            return std::nullopt;
        }
        values.push_back(field(run));
    }
    return summarize(values);
}

struct Options {
    bool quick = false;
    std::size_t apply_runs = 15;
    std::size_t tray_runs = 5;
    std::optional<std::filesystem::path> large_config;
    std::optional<std::filesystem::path> write_large_config;
    std::optional<Summary> tomllib;
};

// Options take effect from left to right. "--quick --tray-runs 3" gives one apply run and three
// tray runs, while "--tray-runs 3 --quick" gives one of each, because --quick sets both counts.
Options parse_options(int argc, wchar_t** argv) {
    Options options;
    // Moves the caller's i on to the value, so the loop does not take that value for the next
    // option.
    const auto value = [&](int& i) -> std::wstring {
        if (i + 1 >= argc) {
            throw std::runtime_error("an option lacks its value");
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--quick") {
            options.quick = true;
            options.apply_runs = 1;
            options.tray_runs = 1;
        } else if (option == L"--apply-runs") {
            options.apply_runs = std::stoul(value(i));
        } else if (option == L"--tray-runs") {
            options.tray_runs = std::stoul(value(i));
        } else if (option == L"--large-config") {
            options.large_config = value(i);
        } else if (option == L"--write-large-config") {
            options.write_large_config = value(i);
        } else if (option == L"--tomllib-ms") {
            // Four separate statements keep the order MIN MEDIAN MAX RUNS, since each call to
            // value takes the next argument.
            Summary summary;
            summary.min = std::stod(value(i));
            summary.median = std::stod(value(i));
            summary.max = std::stod(value(i));
            summary.runs = std::stoul(value(i));
            options.tomllib = summary;
        } else {
            throw std::runtime_error("unknown option; see the head of tests/bench/process_bench.cpp");
        }
    }
    // With no runs summarize would have nothing to work on, and the last veyra run taken at the
    // end of run would not exist.
    if (options.apply_runs == 0 || options.tray_runs == 0) {
        throw std::runtime_error("every measurement needs at least one run");
    }
    return options;
}

// Builds the two configurations, measures all the one-shot runs and prints them, then does the
// same for the tray runs. The tray runs use the small configuration only. Anything that goes wrong
// on the way throws.
int run(const Options& options) {
    const Size size = desktop_size();
    // Writing the file needs neither program, so this ends before their sizes are read.
    if (options.write_large_config) {
        write_bytes(*options.write_large_config, config_text(LARGE_ENTRIES, size));
        return 0;
    }
    // The two name the same monitor differently in their logs, and only veyra waits before it
    // shows its icon, hence the last two values.
    const Program veyra{"veyra.exe", L"VeyraWatcherWindow", L"veyra", WINE_MONITOR, TRAY_START_DELAY_MS};
    const Program baseline{"veyra_baseline.exe", L"VeyraBaselineWindow", L"veyra baseline", WINE_MONITOR_PATH, 0};
    const std::string small_config = config_text(1, size);
    const std::string large_config = options.large_config
                                         ? read_bytes(*options.large_config)
                                         : config_text(options.quick ? QUICK_LARGE_ENTRIES : LARGE_ENTRIES, size);
    // Counted in the text rather than taken from a constant, because a file given by
    // --large-config may hold another number. Searching on from at + 1 keeps the same header from
    // being found twice.
    std::size_t large_entries = 0;
    for (auto at = large_config.find("[[monitors]]"); at != std::string::npos;
         at = large_config.find("[[monitors]]", at + 1)) {
        ++large_entries;
    }
    bool goals_met = true;

    std::printf("veyra.exe (%ju bytes) against veyra_baseline.exe (%ju bytes), both from %s\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(veyra.exe())),
                static_cast<std::uintmax_t>(std::filesystem::file_size(baseline.exe())),
                utf8(program_folder()).c_str());
    std::printf(
        "Each run starts the program with CreateProcessW, with an APPDATA of its own whose config.toml\n"
        "holds the desktop's monitor %s at its current size, %lux%lu.\n"
        "Runs alternate between the programs; every figure is minimum, median and maximum over the\n"
        "runs counted. Under Wine, in its virtual desktop; other work on this machine adds noise.\n",
        WINE_MONITOR.c_str(), size.width, size.height);

    // ---- one-shot runs: 1 entry and the large file, the four kinds in turn
    if (!options.quick) {
        run_apply_now(veyra, small_config, size);  // warm-up: the files into the cache
        run_apply_now(baseline, small_config, size);
        run_apply_now(veyra, large_config, size);
        run_apply_now(baseline, large_config, size);
    }
    std::vector<double> veyra_small, baseline_small, veyra_large, baseline_large;
    // Taking the four kinds in turn spreads a slow stretch of the machine over all four lists
    // instead of putting it on one of them.
    for (std::size_t i = 0; i < options.apply_runs; ++i) {
        veyra_small.push_back(run_apply_now(veyra, small_config, size));
        baseline_small.push_back(run_apply_now(baseline, small_config, size));
        veyra_large.push_back(run_apply_now(veyra, large_config, size));
        baseline_large.push_back(run_apply_now(baseline, large_config, size));
    }
    const Summary vs = summarize(veyra_small), bs = summarize(baseline_small);
    const Summary vl = summarize(veyra_large), bl = summarize(baseline_large);

    print_heading("--apply-now with the desktop's monitor known: wall time from CreateProcessW to the end");
    std::printf(
        "   runs: %zu of each program%s.\n"
        "   The time holds the process's start and end under Wine and both programs' 500 ms settle\n"
        "   wait after the topology switch.\n",
        options.apply_runs, options.quick ? "" : " (after one warm-up run of each, not counted)");
    print_columns();
    print_row("veyra.exe", vs, "ms");
    print_row("veyra_baseline.exe", bs, "ms");
    // print_ratio stands first in the && so that it is called, and prints its line, even when an
    // earlier goal was missed.
    goals_met = print_ratio(vs, bs, APPLY_GOAL) && goals_met;

    print_heading("--apply-now with " + std::to_string(large_entries) + " monitor entries in config.toml (" +
                  std::to_string(large_config.size()) + " bytes) against 1 entry (" +
                  std::to_string(small_config.size()) + " bytes)");
    std::printf("   runs: %zu of each, taken in turn with the runs above; the desktop's monitor is the last entry.\n",
                options.apply_runs);
    print_columns();
    print_row("veyra.exe, 1 entry", vs, "ms");
    print_row("veyra.exe, " + std::to_string(large_entries) + " entries", vl, "ms");
    print_row("veyra_baseline.exe, 1 entry", bs, "ms");
    print_row("veyra_baseline.exe, " + std::to_string(large_entries) + " entries", bl, "ms");
    // Has no goal, so it prints the ratio only and the result can be ignored.
    print_ratio(vl, bl, std::nullopt, "veyra / baseline, " + std::to_string(large_entries) + " entries");
    // Subtracting the medians takes out what both runs share, such as process start and settle
    // wait: 540 ms less 510 ms leaves 30 ms for the additional entries. With few runs, noise can
    // make the difference negative.
    const double veyra_cost = vl.median - vs.median;
    const double baseline_cost = bl.median - bs.median;
    std::printf("   the entries' cost, median minus median:  veyra %.1f ms, baseline %.1f ms\n", veyra_cost,
                baseline_cost);
    if (options.tomllib) {
        std::printf("   Python's tomllib parsing the same bytes natively (%zu runs): %.1f / %.1f / %.1f ms\n",
                    options.tomllib->runs, options.tomllib->min, options.tomllib->median, options.tomllib->max);
        std::printf("   veyra's cost of the entries / tomllib's parse (medians): %s\n",
                    ratio_text(veyra_cost, options.tomllib->median).c_str());
    }

    // ---- tray runs: each gives the time to the icon, the working set and the idle CPU
    const TrayPlan plan = options.quick ? TrayPlan{0, 300} : TrayPlan{10000, 60000};
    std::vector<TrayRun> veyra_runs, baseline_runs;
    std::printf("\n");
    for (std::size_t i = 0; i < options.tray_runs; ++i) {
        // Program addresses are compared further down to choose the list a run goes into, so the
        // loop goes over pointers to the two objects and not over copies.
        for (const Program* program : {&veyra, &baseline}) {
            const TrayRun run = run_tray(*program, small_config, plan);
            const std::string label = program->name + std::string(":");
            // Idle CPU is the Linux figure where there is one and otherwise the sum of thread
            // times, which moves in steps of 10 ms.
            std::printf(
                "   tray run %zu/%zu %-19s window %4.0f ms, icon %4.0f ms, working set %5.0f KiB, "
                "idle CPU %4.1f ms",
                i + 1, options.tray_runs, label.c_str(), run.window_ms, run.icon_ms, run.working_set_kib,
                run.host ? run.host->runtime_ms : run.thread_cpu_ms);
            if (run.host) {
                std::printf(", %ju wake-ups", static_cast<std::uintmax_t>(run.host->voluntary_switches));
            }
            std::printf("\n");
            // A full tray run takes over a minute, and output sent to a file or pipe is buffered;
            // the flush makes each finished run visible at once.
            std::fflush(stdout);
            (program == &veyra ? veyra_runs : baseline_runs).push_back(run);
        }
    }
    const auto icon = [](const TrayRun& r) { return r.icon_ms; };
    const auto window = [](const TrayRun& r) { return r.window_ms; };
    const auto window_to_icon = [](const TrayRun& r) { return r.icon_ms - r.window_ms; };
    // The time to the icon without the start delay that veyra keeps on purpose, so that what is
    // left can be set against the baseline's time.
    const auto overshoot = [](const TrayRun& r) { return r.icon_ms - TRAY_START_DELAY_MS; };
    // The median of the window lengths as measured, in seconds; the heading and the expected
    // number of polls use it rather than the planned length.
    const double idle_s = summarize_runs(veyra_runs, [](const TrayRun& r) { return r.idle_ms; }).median / 1000;

    const std::string delay = std::to_string(TRAY_START_DELAY_MS) + " ms";
    print_heading("tray run: start to \"Tray-Icon erstellt\" in the log (polled every 5 ms)");
    std::printf(
        "   runs: %zu of each. veyra shows its icon by design about 4 s after its start: it applies the\n"
        "   configuration first (with the 500 ms settle wait), then creates its window and a %s\n"
        "   timer; the baseline applies nothing at start and adds its icon at once.\n",
        options.tray_runs, delay.c_str());
    print_columns();
    print_row("veyra.exe", summarize_runs(veyra_runs, icon), "ms");
    print_row("veyra.exe, overshoot over " + delay, summarize_runs(veyra_runs, overshoot), "ms");
    print_row("  of it: start to the watcher window", summarize_runs(veyra_runs, window), "ms");
    // In a single run this and the row above add up to the overshoot. The rows show figures over
    // several runs, where minimum, median and maximum need not add up.
    print_row("  of it: window to icon, less " + delay,
              summarize_runs(veyra_runs, [&](const TrayRun& r) { return window_to_icon(r) - TRAY_START_DELAY_MS; }),
              "ms");
    print_row("veyra_baseline.exe", summarize_runs(baseline_runs, icon), "ms");
    print_row("  of it: start to its window", summarize_runs(baseline_runs, window), "ms");
    std::printf(
        "   %-40s %10s\n", "veyra's overshoot / baseline's time",
        ratio_text(summarize_runs(veyra_runs, overshoot).median, summarize_runs(baseline_runs, icon).median).c_str());

    const double ws_at_s = plan.working_set_after_ms / 1000;
    print_heading(options.quick ? std::string("tray run: working set once the icon is shown")
                                : "tray run: working set " + std::to_string(static_cast<int>(ws_at_s)) +
                                      " s after the start, the icon shown");
    std::printf(
        "   runs: %zu of each; GetProcessMemoryInfo's WorkingSetSize, which Wine fills with the Linux\n"
        "   process's resident set (VmRSS): Wine's own libraries and the program's pages alike.\n"
        "   PrivateUsage stays 0 under Wine and is not shown.\n",
        options.tray_runs);
    print_columns();
    const Summary vws = summarize_runs(veyra_runs, [](const TrayRun& r) { return r.working_set_kib; });
    const Summary bws = summarize_runs(baseline_runs, [](const TrayRun& r) { return r.working_set_kib; });
    print_row("veyra.exe", vws, "KiB");
    print_row("veyra_baseline.exe", bws, "KiB");
    goals_met = print_ratio(vws, bws, WORKING_SET_GOAL) && goals_met;
    print_row("veyra.exe, peak", summarize_runs(veyra_runs, [](const TrayRun& r) { return r.peak_working_set_kib; }),
              "KiB");
    print_row("veyra_baseline.exe, peak",
              summarize_runs(baseline_runs, [](const TrayRun& r) { return r.peak_working_set_kib; }), "KiB");

    char idle_heading[128];
    std::snprintf(idle_heading, sizeof idle_heading,
                  "tray run: %.1f s of idling with the icon shown, from the working "
                  "set's reading on",
                  idle_s);
    print_heading(idle_heading);
    // How often the menu timer should have fired in the window, the figure that veyra's wake-ups
    // are divided by below.
    const double polls = idle_s * 1000 / MENU_POLL_INTERVAL_MS;
    std::printf(
        "   runs: %zu of each. veyra polls its menu events every %u ms by design (%.0f times in\n"
        "   this window); nothing else should wake it. A wake-up is any wait that had to sleep: under\n"
        "   Wine each message the program waits for is a round trip to the wineserver, so one timer\n"
        "   message costs one or more of them, more on a busy machine.\n",
        options.tray_runs, MENU_POLL_INTERVAL_MS, polls);
    print_columns();
    const auto thread_cpu = [](const TrayRun& r) { return r.thread_cpu_ms; };
    print_row("veyra.exe, CPU, GetThreadTimes", summarize_runs(veyra_runs, thread_cpu), "ms");
    print_row("veyra_baseline.exe, CPU, GetThreadTimes", summarize_runs(baseline_runs, thread_cpu), "ms");
    // These dereference host and server without a test, so they may be used only through
    // summarize_host, which checks both beforehand.
    const auto host_cpu = [](const TrayRun& r) { return r.host->runtime_ms; };
    const auto wakeups = [](const TrayRun& r) { return static_cast<double>(r.host->voluntary_switches); };
    const auto server_cpu = [](const TrayRun& r) { return r.server->runtime_ms; };
    const auto server_wakeups = [](const TrayRun& r) { return static_cast<double>(r.server->voluntary_switches); };
    const auto v_host = summarize_host(veyra_runs, host_cpu);
    const auto b_host = summarize_host(baseline_runs, host_cpu);
    // Both being set means that each run of either program has host and server figures, so the
    // summaries dereferenced in this branch cannot be empty.
    if (v_host && b_host) {
        print_row("veyra.exe, CPU by Linux", *v_host, "ms");
        print_row("veyra_baseline.exe, CPU by Linux", *b_host, "ms");
        print_ratio(*v_host, *b_host, std::nullopt);
        const Summary vw = *summarize_host(veyra_runs, wakeups), bw = *summarize_host(baseline_runs, wakeups);
        print_count_row("veyra.exe, wake-ups", vw);
        print_count_row("veyra_baseline.exe, wake-ups", bw);
        print_ratio(vw, bw, std::nullopt);
        // With 1200 wake-ups in a window of 600 polls this prints 2.00. A figure well above that
        // of earlier measurements points to something other than the menu timer waking the
        // program.
        std::printf("   %-40s %10.2f\n", "veyra's wake-ups per menu poll (median)", vw.median / polls);
        print_row("wineserver during veyra's, CPU", *summarize_host(veyra_runs, server_cpu), "ms");
        print_row("wineserver during the baseline's, CPU", *summarize_host(baseline_runs, server_cpu), "ms");
        print_count_row("wineserver during veyra's, wake-ups", *summarize_host(veyra_runs, server_wakeups));
        print_count_row("wineserver during the baseline's, wake-ups", *summarize_host(baseline_runs, server_wakeups));
    } else {
        std::printf("   the Linux side of the processes was not found (not under Wine?): no exact CPU figures\n");
    }
    // Has to hold for every run of both programs; a single run that differs selects the other
    // closing sentence below.
    const bool own =
        std::all_of(veyra_runs.begin(), veyra_runs.end(), [](const TrayRun& r) { return r.process_times_are_own; }) &&
        std::all_of(baseline_runs.begin(), baseline_runs.end(),
                    [](const TrayRun& r) { return r.process_times_are_own; });
    print_row("GetProcessTimes on veyra.exe",
              summarize_runs(veyra_runs, [](const TrayRun& r) { return r.process_times_ms; }), "ms");
    print_row("GetProcessTimes on veyra_baseline.exe",
              summarize_runs(baseline_runs, [](const TrayRun& r) { return r.process_times_ms; }), "ms");
    std::printf(
        "   What the figures are: GetThreadTimes is real under Wine, from the kernel's per-thread\n"
        "   counts, but in steps of 10 ms (clock ticks). The Linux figures come from /proc through Z:\n"
        "   and are exact: time on a CPU in ns, wake-ups as voluntary context switches, over all\n"
        "   threads. The wineserver serves every program of the Wine session (here also the desktop\n"
        "   and the keeper) and does the window timers' work, so its figures are context, not the\n"
        "   program's own.\n");
    const TrayRun& last = veyra_runs.back();
    std::printf(
        "   GetProcessTimes on another process: at the end of the last veyra run it gave %.1f ms for\n"
        "   veyra.exe's whole life, while this measuring process's own times were %.1f ms and\n"
        "   veyra.exe's threads had used %.1f ms.\n   %s\n",
        last.process_times_total_ms, last.own_process_times_total_ms, last.thread_times_total_ms,
        own ? "In every run it gave the measuring process's own times, not the program's: not real."
            : "In some run it was not the measuring process's own times: compare it with the thread times.");

    // A missed goal is only reported in the text and the exit code stays 0; code 1 is for a
    // benchmark that could not be carried out.
    if (!goals_met) {
        std::printf("\nA goal was missed (see above).\n");
    }
    return 0;
}

}  // namespace
}  // namespace veyra::tests

int wmain(int argc, wchar_t** argv) {
    // Wrong options, failed runs and failed system calls arrive here as exceptions, so this is the
    // one place that turns them into an exit code.
    try {
        return veyra::tests::run(veyra::tests::parse_options(argc, argv));
    } catch (const std::exception& error) {
        // stdout may still hold buffered rows; flushing first puts them ahead of the error when
        // both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "veyra_process_bench: %s\n", error.what());
        return 1;
    }
}
