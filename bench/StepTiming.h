#pragma once

// Timing of one refresh step per benchmark iteration, shared by the refresh benchmarks: the wall
// time is the benchmark's (manual) time; the CPU time of this thread (the user-interface thread)
// and of all others are the counters ui_ms and background_ms.
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

namespace corvane::bench {

inline double clockSeconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `prepare` untimed and then `step` timed, per iteration.
inline void timeSteps(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& step)
{
    double uiSeconds = 0, backgroundSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const double wall = clockSeconds(CLOCK_MONOTONIC), ui = clockSeconds(CLOCK_THREAD_CPUTIME_ID),
                     all = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        step();
        const double uiUsed = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - ui;
        uiSeconds += uiUsed;
        backgroundSeconds += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - all - uiUsed;
        state.SetIterationTime(clockSeconds(CLOCK_MONOTONIC) - wall);
    }
    state.counters["ui_ms"] = benchmark::Counter(uiSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["background_ms"] = benchmark::Counter(backgroundSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

} // namespace corvane::bench
