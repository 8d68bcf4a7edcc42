// The machine's own spread: a fixed piece of integer work that reads no memory, timed by the
// frames' clock as often as a frame case. Where the host takes the core away now and then, its
// p99 lies well above its median whatever the code does: an engine's p99 is read against this
// one's at about the same median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame_clock.h"

namespace {

// One step of a linear congruential generator: each step waits on the last, so a number of steps
// takes the same time on every run.
std::uint64_t Steps(std::uint64_t x, long steps) {
    for (long i = 0; i < steps; ++i)
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x;
}

// How many steps take about `micros` of this core's time: the quickest of a few timed tries.
long StepsFor(double micros) {
    constexpr long kTrySteps = 200000;
    double quickest = 1e300;
    for (int i = 0; i < 5; ++i) {
        const double start = benchtiming::NowMicros();
        benchmark::DoNotOptimize(Steps(static_cast<std::uint64_t>(i), kTrySteps));
        quickest = std::min(quickest, benchtiming::NowMicros() - start);
    }
    return std::max(1L, static_cast<long>(micros / quickest * kTrySteps));
}

void FixedWork(benchmark::State& state) {
    const long steps = StepsFor(static_cast<double>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t x = 1;
    for (auto _ : state) {
        const double start = benchtiming::NowMicros();
        x = Steps(x, steps);
        benchmark::DoNotOptimize(x);
        micros.push_back(benchtiming::NowMicros() - start);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = benchtiming::Quantile(micros, 0.50);
    state.counters["p99_us"] = benchtiming::Quantile(micros, 0.99);
    state.counters["max_us"] = micros.back();
}

BENCHMARK(FixedWork)
    ->Name("Machine/fixed_work_us")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(700)
    ->Iterations(benchtiming::TimedFrames())
    ->Unit(benchmark::kMicrosecond);

}  // namespace
