// The refresh cycle's cost: a light refresh (process list and discovery in the background, the
// rebuild on the user-interface thread) and a full refresh with a scripted launchctl and GitHub,
// at 10 and 50 runners with 1,000 and 3,000 processes, on a fixed process table and on the live
// one. Each timed step reports its wall time, and the CPU time spent on this thread (the
// user-interface thread: the coordinator's code and the event loop between its steps) apart
// from that of the background threads. The targets are printed at the end; the exit status is 1
// if one was missed. Never part of the test suite.
#include "RefreshMachine.h"
#include "RefreshTargets.h"

#include "model/PopoverViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

namespace corvane::bench {
namespace {

double clockSeconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Only one machine lives at a time, so a live table holds only its own crowd of processes.
std::unique_ptr<RefreshMachine>& currentMachine()
{
    static std::unique_ptr<RefreshMachine> machine;
    return machine;
}

RefreshMachine& machineFor(const MachineShape& shape)
{
    auto& machine = currentMachine();
    if (!machine || machine->shape() != shape) {
        machine.reset();
        machine = std::make_unique<RefreshMachine>(shape);
    }
    return *machine;
}

// Runs `prepare` untimed and then `step` timed, per iteration: the wall time is the benchmark's
// time; the CPU time of this thread and of all others are the counters ui_ms and background_ms.
void timeSteps(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& step)
{
    double uiSeconds = 0, backgroundSeconds = 0;
    for (auto _ : state) {
        prepare();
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

void rebuildAlone(benchmark::State& state, MachineShape shape)
{
    RefreshMachine& machine = machineFor(shape);
    const auto processes = machine.listProcesses();
    const auto discovered = machine.discover(processes);
    timeSteps(
        state, [&] { machine.advance(5); },
        [&] { machine.viewModel().rebuildSnapshots(processes, discovered, machine.now(), false); });
}

void listProcessesAlone(benchmark::State& state, MachineShape shape)
{
    RefreshMachine& machine = machineFor(shape);
    timeSteps(state, [] {}, [&] { benchmark::DoNotOptimize(machine.listProcesses()); });
}

void discoverAlone(benchmark::State& state, MachineShape shape)
{
    RefreshMachine& machine = machineFor(shape);
    const auto processes = machine.listProcesses();
    timeSteps(state, [] {}, [&] { benchmark::DoNotOptimize(machine.discover(processes)); });
}

// Each refresh `secondsApart` after the previous one by the coordinator's clock.
void timeRefreshes(benchmark::State& state, MachineShape shape, double secondsApart,
                   QCoro::Task<> (PopoverViewModel::*refresh)())
{
    RefreshMachine& machine = machineFor(shape);
    timeSteps(
        state,
        [&] {
            machine.advance(secondsApart);
            machine.workOneTick();
        },
        [&] { QCoro::waitFor((machine.viewModel().*refresh)()); });
}

void lightRefresh(benchmark::State& state, MachineShape shape)
{
    timeRefreshes(state, shape, 5, &PopoverViewModel::lightRefresh);
}

// A minute apart, as the application's loop runs them: every tenth finds disk usage 600 seconds
// old and measures the idle runners again.
void fullRefresh(benchmark::State& state, MachineShape shape)
{
    timeRefreshes(state, shape, 60, &PopoverViewModel::fullRefresh);
}

void registerAll()
{
    using Step = void (*)(benchmark::State&, MachineShape);
    const std::pair<const char*, Step> steps[] = {
        {refreshStepNames::rebuild, rebuildAlone},         {refreshStepNames::listProcesses, listProcessesAlone},
        {refreshStepNames::discover, discoverAlone},       {refreshStepNames::lightRefresh, lightRefresh},
        {refreshStepNames::fullRefresh, fullRefresh},
    };
    // Grouped by machine, so each is made once.
    for (const MachineShape& shape : refreshShapes())
        for (const auto& [name, step] : steps)
            benchmark::RegisterBenchmark((std::string(name) + "/" + shape.name()).c_str(), step, shape)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace corvane::bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication application(argc, argv);
    corvane::bench::registerAll();
    corvane::bench::TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    corvane::bench::currentMachine().reset();
    const bool met = reporter.printTargets();
    benchmark::Shutdown();
    return met ? 0 : 1;
}
