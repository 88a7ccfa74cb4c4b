// One full refresh of the simulated demo machine through the live services (real launchctl, gh
// and runner stand-ins as child processes, the live process table, real folders): its wall time,
// and the CPU time this thread (the user-interface thread) and the others spend within it. The
// first refresh also measures every runner's disk usage; later ones find the measurements fresh.
// Never part of the test suite; run with bench/run-demo-refresh-benchmark.
#include "CoordinatorOnMachine.h"
#include "StepTiming.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace corvane::bench {
namespace {

std::unique_ptr<e2e::CoordinatorOnMachine>& demo()
{
    static std::unique_ptr<e2e::CoordinatorOnMachine> machine;
    return machine;
}

// Times full refreshes; `cold`: each on a fresh coordinator, so its disk pass measures every runner.
void timeFullRefreshes(benchmark::State& state, bool cold)
{
    auto prepare = [cold] {
        if (!cold && demo())
            return;
        demo().reset();
        demo() = std::make_unique<e2e::CoordinatorOnMachine>("demo");
        if (!cold)
            demo()->fullRefresh(); // the steady state: measurements fresh, caches filled
    };
    timeSteps(state, prepare, [] { demo()->fullRefresh(); });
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
