// Times apply_config against the scripted display interface for 1, 4 and 16 known monitors and
// counts its display calls per run. The count is fixed by the pipeline: two detections
// (2 + 3n calls each), the topology switch, the resolution step's query (2) and its path search
// (which asks the target names afresh for every target: n(n+1)/2), the joint change, and the
// same query and path search once more to read the sizes back. Every monitor runs at its mode
// then, so none falls back, and without a per-monitor change there is no second read-back:
// 2(2 + 3n) + 1 + 2(2 + n(n+1)/2) + 1.
// Then 16 monitors whose entries set refresh and rotation as well, against 16 that set neither,
// in alternating batches: the same number of calls, at most 1.1 times the time (medians). And 16
// whose entries set scale and hdr, which stand already (the usual run), against 16 without: at
// the path its mode was set at, each monitor's scaling read before and after the scaling phase
// and its HDR once (3n calls more), at most 1.1 times the time.
// Exits with 1 when a run makes any other number of calls, or the keys cost more than that.
//
// Runs under Wine like every other cross-built program: scripts/bench starts it.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apply/apply_win.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"

namespace {

using veyra::tests::ScriptedDisplayApi;

constexpr std::size_t BATCHES = 11;
constexpr std::chrono::milliseconds BATCH_TIME{50};

std::u16string digits(unsigned n) {
    return veyra::tests::ascii_u16(std::to_string(n));
}

enum class Keys { Neither, RateAndRotation, ScaleAndHdr };

// With RateAndRotation, every entry also sets a refresh rate and a portrait rotation, which the
// monitors (listing no modes) take; with ScaleAndHdr, 150 % and HDR on, which every monitor has.
ScriptedDisplayApi display_with(unsigned monitors, veyra::Config& config, Keys keys = Keys::Neither) {
    ScriptedDisplayApi display;
    for (unsigned i = 1; i <= monitors; ++i) {
        const std::size_t path = display.add_monitor(
            veyra::tests::monitor_device_path(u"BNC" + digits(1000 + i), u"5&1a2b&0&UID" + digits(i)),
            u"\\\\.\\DISPLAY" + digits(i), 1920, 1080);
        veyra::MonitorConfig entry{"DISPLAY\\BNC" + std::to_string(1000 + i) + "\\5&1A2B&0&UID" + std::to_string(i), 1,
                                   1, 1280, 720};
        if (keys == Keys::RateAndRotation) {
            entry.width = 720;
            entry.height = 1280;
            entry.refresh = 144;
            entry.rotation = 90;
        }
        if (keys == Keys::ScaleAndHdr) {
            display.set_scale(path, {-2, 0, 3});
            display.set_hdr(path, {true, true});
            entry.scale = 150;
            entry.hdr = true;
        }
        config.monitors.push_back(std::move(entry));
    }
    return display;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The mean time of one run over a batch of runs that lasts at least `least`.
double microseconds_per_run(veyra::StoredConfig& config, ScriptedDisplayApi& display, std::chrono::milliseconds least,
                            std::size_t& runs) {
    using clock = std::chrono::steady_clock;
    const auto no_wait = [](unsigned) {};
    std::size_t batch = 0;
    const auto start = clock::now();
    auto elapsed = clock::duration::zero();
    while (elapsed < least) {
        display.clear_calls();  // keep the record from growing across runs
        veyra::apply_config(config, "", veyra::ApplyTrigger::Manual, display, no_wait);
        ++batch;
        elapsed = clock::now() - start;
    }
    runs += batch;
    return std::chrono::duration<double, std::micro>(elapsed).count() / double(batch);
}

// Times 16 monitors whose entries have the keys against 16 without, batch by batch in turn, so
// that both meet the same state of the machine: at most 1.1 times the time, with `more_calls`
// display calls more. Prints both and says whether the goal is met.
bool keys_cost_at_most(Keys keys, const char* name, unsigned monitors, std::size_t more_calls) {
    constexpr double KEYS_GOAL = 1.1;
    veyra::StoredConfig plain_config;
    veyra::StoredConfig keyed_config;
    ScriptedDisplayApi plain = display_with(monitors, plain_config.config);
    ScriptedDisplayApi keyed = display_with(monitors, keyed_config.config, keys);
    const auto no_wait = [](unsigned) {};
    veyra::apply_config(plain_config, "", veyra::ApplyTrigger::Manual, plain, no_wait);
    veyra::apply_config(keyed_config, "", veyra::ApplyTrigger::Manual, keyed, no_wait);
    const std::size_t plain_calls = plain.calls().size();
    const std::size_t keyed_calls = keyed.calls().size();
    std::vector<double> plain_times;
    std::vector<double> keyed_times;
    std::size_t plain_runs = 0;
    std::size_t keyed_runs = 0;
    for (std::size_t batch = 0; batch < BATCHES; ++batch) {
        plain_times.push_back(microseconds_per_run(plain_config, plain, BATCH_TIME, plain_runs));
        keyed_times.push_back(microseconds_per_run(keyed_config, keyed, BATCH_TIME, keyed_runs));
    }
    const double ratio = median(keyed_times) / median(plain_times);
    const bool met = ratio <= KEYS_GOAL && keyed_calls == plain_calls + more_calls;
    std::printf("%u, neither key       %7.1f us (median) %10zu runs %10zu display calls\n", monitors,
                median(plain_times), plain_runs, plain_calls);
    std::printf("%u, %-16s %7.1f us (median) %10zu runs %10zu display calls (expected %zu)\n", monitors, name,
                median(keyed_times), keyed_runs, keyed_calls, plain_calls + more_calls);
    std::printf("ratio %s / neither: %.3f (goal: at most %.1f, and %zu calls more): %s\n", name, ratio, KEYS_GOAL,
                more_calls, met ? "met" : "MISSED");
    if (!met) {
        std::printf("FAILED: %s cost more display calls or time than allowed\n", name);
    }
    return met;
}

}  // namespace

int main() {
    bool counts_ok = true;
    std::printf(
        "apply_config against the scripted display, trigger \"manuell\", no settle wait; time per run\n"
        "as minimum, median and maximum of the means of %zu batches of at least %lld ms each\n",
        BATCHES, static_cast<long long>(BATCH_TIME.count()));
    std::printf("%-18s %10s %10s %10s %10s %22s\n", "Benchmark", "minimum", "median", "maximum", "Runs",
                "Display calls per run");
    for (unsigned n : {1u, 4u, 16u}) {
        veyra::StoredConfig config;
        ScriptedDisplayApi display = display_with(n, config.config);
        const auto no_wait = [](unsigned) {};

        veyra::apply_config(config, "", veyra::ApplyTrigger::Manual, display, no_wait);
        const std::size_t calls = display.calls().size();
        const std::size_t expected = 2 * (2 + 3 * n) + 1 + 2 * (2 + n * (n + 1) / 2) + 1;
        counts_ok = counts_ok && calls == expected;

        std::vector<double> times;
        std::size_t runs = 0;
        for (std::size_t batch = 0; batch < BATCHES; ++batch) {
            times.push_back(microseconds_per_run(config, display, BATCH_TIME, runs));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-18s %7.1f us %7.1f us %7.1f us %10zu %10zu (expected %zu)\n",
                    ("apply_config/" + std::to_string(n)).c_str(), times.front(), times[BATCHES / 2], times.back(),
                    runs, calls, expected);
    }

    // 16 monitors with and without each pair of keys, batch by batch in turn, so that both meet
    // the same state of the machine.
    constexpr unsigned MANY = 16;
    const bool rate_ok = keys_cost_at_most(Keys::RateAndRotation, "refresh and rotation", MANY, 0);
    const bool settings_ok = keys_cost_at_most(Keys::ScaleAndHdr, "scale and hdr", MANY, 3 * MANY);
    if (!rate_ok || !settings_ok) {
        return 1;
    }
    if (!counts_ok) {
        std::printf("FAILED: a run made another number of display calls than the pipeline implies\n");
        return 1;
    }
    return 0;
}
