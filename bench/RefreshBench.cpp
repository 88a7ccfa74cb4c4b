// The refresh cycle's cost: a light refresh (process list and discovery in the background, the
// rebuild on the user-interface thread) and a full refresh with a scripted launchctl and GitHub,
// at 10 and 50 runners with 1,000 and 3,000 processes, on a fixed process table and on the live
// one. Each timed step reports its wall time, and the CPU time spent on this thread (the
// user-interface thread: the coordinator's code and the event loop between its steps) apart
// from that of the background threads. The targets are printed at the end; the exit status is 1
// if one was missed. Never part of the test suite.
#include "RefreshMachine.h"
#include "RefreshTargets.h"
#include "StepTiming.h"

#include "model/PopoverViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::bench {
namespace {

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
