// Parsing and rendering cost per monitor entry: run by scripts/bench, not by the tests. Both
// must grow linearly with the number of entries.
#include <benchmark/benchmark.h>

#include <string>

#include "config/config_format.hpp"

namespace {

// The number after UID is i itself, so the names stay distinct although the DEL number repeats:
// entry 9000 is DEL1000 again, but with UID9000.
veyra::Config config_with(std::size_t monitors) {
    veyra::Config config;
    for (std::size_t i = 0; i < monitors; ++i) {
        config.monitors.push_back(
            {"DISPLAY\\DEL" + std::to_string(1000 + i % 9000) + "\\5&1A2B3C4D&0&UID" + std::to_string(i), 1, 1, 2560,
             1440});
    }
    return config;
}

void parse(benchmark::State& state) {
    // Rendered once before the loop, so the timed part holds the parsing alone. value() relies on
    // the generated configuration being one that render_config accepts.
    const std::string text = veyra::render_config(config_with(static_cast<std::size_t>(state.range(0)))).value();
    for (auto _ : state) {
        veyra::Result<veyra::Config> parsed = veyra::parse_config(text);
        if (!parsed) {
            state.SkipWithError(parsed.error().c_str());
        }
        benchmark::DoNotOptimize(parsed);
    }
    // Hands the entry count to the complexity fit; oN then fits one linear coefficient through the
    // times for 1, 100 and 10,000 entries.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void render(benchmark::State& state) {
    const veyra::Config config = config_with(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        veyra::Result<std::string> rendered = veyra::render_config(config);
        benchmark::DoNotOptimize(rendered);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(parse)->Arg(1)->Arg(100)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(render)->Arg(1)->Arg(100)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
