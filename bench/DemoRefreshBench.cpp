// One full refresh of the simulated demo machine through the live services (real launchctl, gh
// and runner stand-ins as child processes, the live process table, real folders): its wall time,
// and the CPU time this thread — the user-interface thread — spends within it. The first refresh
// also measures every runner's disk usage; later ones find the measurements fresh. Never part of
// the test suite; run with bench/run-demo-refresh-benchmark.
#include "CoordinatorOnMachine.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace corvane::bench {
namespace {

double clockSeconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::unique_ptr<e2e::CoordinatorOnMachine>& demo()
{
    static std::unique_ptr<e2e::CoordinatorOnMachine> machine;
    return machine;
}

// Times full refreshes; `cold`: each on a fresh coordinator, so its disk pass measures every runner.
void timeFullRefreshes(benchmark::State& state, bool cold)
{
    double uiSeconds = 0;
    for (auto _ : state) {
        if (cold || !demo()) {
            state.PauseTiming();
            demo().reset();
            demo() = std::make_unique<e2e::CoordinatorOnMachine>("demo");
            if (!cold)
                demo()->fullRefresh(); // the steady state: measurements fresh, caches filled
            state.ResumeTiming();
        }
        const double wall = clockSeconds(CLOCK_MONOTONIC), ui = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        demo()->fullRefresh();
        uiSeconds += clockSeconds(CLOCK_THREAD_CPUTIME_ID) - ui;
        state.SetIterationTime(clockSeconds(CLOCK_MONOTONIC) - wall);
    }
    state.counters["ui_ms"] = benchmark::Counter(uiSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["runners"] = static_cast<double>(demo()->viewModel().runners().size());
}

void BM_DemoFullRefreshFirst(benchmark::State& state) { timeFullRefreshes(state, true); }
void BM_DemoFullRefreshSteady(benchmark::State& state) { timeFullRefreshes(state, false); }

BENCHMARK(BM_DemoFullRefreshFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemoFullRefreshSteady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace corvane::bench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    corvane::bench::demo().reset(); // shuts the machine down while the application still lives
    return 0;
}
