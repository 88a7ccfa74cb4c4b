// Processes that come and go under the coordinator on a simulated machine: a job's worker that
// exits between two samples, and a process table that churns while it is read.

#include "FaultSeams.h"
#include "ProcessChurn.h"
#include "TableCases.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

sim::JobSpec endlessJob(const std::string& runner)
{
    sim::JobSpec job;
    job.runner = runner;
    job.seconds = 0;
    job.cpuPercent = 20;
    job.memoryMB = 8;
    job.workMB = 1;
    return job;
}

// Light refreshes until the runner shows `busy`; false when it did not within the patience bound.
bool lightRefreshUntilBusy(CoordinatorOnMachine& m, const std::string& name, bool busy)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        m.lightRefresh();
        if (m.snapshot(name).localState.isBusy() == busy)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        m.run(QCoro::sleepFor(std::chrono::milliseconds(100)));
    }
}

struct WorkerExitRow {
    const char* name;
    int signal;
};
CORVANE_TABLE_CASE_PRINTS(WorkerExitRow, row.name)

class WorkerExitingBetweenTwoSamples : public ::testing::TestWithParam<WorkerExitRow> {};

TEST_P(WorkerExitingBetweenTwoSamples, EndsTheJobsHistoryAndTheNextJobStartsAFreshOne)
{
    sim::RunnerSpec runner = runnerNamed("mac-1");
    runner.job = endlessJob("mac-1");
    CoordinatorOnMachine m(machineOf({runner}));
    ASSERT_TRUE(lightRefreshUntilBusy(m, "mac-1", true)) << m.describe();
    m.lightRefresh();
    ASSERT_TRUE(m.snapshot("mac-1").localState.isBusy()) << m.describe();
    ASSERT_FALSE(m.snapshot("mac-1").cpuHistory.empty());
    const fs::path worker = m.sandbox().runnerFolder("mac-1") / "bin" / "Runner.Worker";
    const std::vector<pid_t> workers = processesRunning(worker);
    ASSERT_EQ(workers.size(), 1u);

    ::kill(workers.front(), GetParam().signal);
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return processesRunning(worker).empty(); }));
    m.lightRefresh();

    const RunnerSnapshot& after = m.snapshot("mac-1");
    EXPECT_TRUE(after.localState.isIdle()) << m.describe();
    EXPECT_EQ(after.cpuPercent, std::nullopt);
    EXPECT_EQ(after.cpuHistory, std::vector<double>{});
    EXPECT_EQ(after.memoryBytes, 0u);
    EXPECT_EQ(after.processCount, 0);

    m.sandbox().queueJob(endlessJob("mac-1"));
    ASSERT_TRUE(lightRefreshUntilBusy(m, "mac-1", true)) << m.describe();
    EXPECT_EQ(m.snapshot("mac-1").cpuPercent, std::nullopt) << "the first sample of a job has no rate";
    EXPECT_EQ(m.snapshot("mac-1").cpuHistory, std::vector<double>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, WorkerExitingBetweenTwoSamples,
                         ::testing::Values(WorkerExitRow{"endingItsJob", SIGTERM}, WorkerExitRow{"killed", SIGKILL}),
                         [](const ::testing::TestParamInfo<WorkerExitRow>& row) { return std::string(row.param.name); });

// Every snapshot a churning table gives is one the runner could be in.
void expectPlausible(const RunnerSnapshot& runner, const std::string& describe)
{
    EXPECT_EQ(runner.issue, std::nullopt) << describe;
    EXPECT_FALSE(runner.localState.isOffline()) << "the listener ran throughout\n" << describe;
    const double cpu = runner.cpuPercent.value_or(0);
    EXPECT_TRUE(std::isfinite(cpu) && cpu >= 0) << cpu;
    EXPECT_LE(runner.cpuHistory.size(), 60u);
    EXPECT_EQ(runner.processCount > 0, runner.localState.isBusy()) << runner.processCount;
}

TEST(ProcessTableChurning, GivesEverySnapshotAStateTheRunnerCouldBeIn)
{
    // Jobs of a fraction of a second, one after another: workers and their steps start and end
    // while the table is read, beside processes of the test's own that live for a moment.
    sim::RunnerSpec runner = runnerNamed("mac-1");
    runner.job = endlessJob("mac-1");
    runner.job->seconds = 0.3;
    runner.job->repeat = true;
    runner.job->busyProcesses = 2;
    runner.job->idleProcesses = 2;
    CoordinatorOnMachine m(machineOf({runner, runnerNamed("web-2")}));
    ASSERT_TRUE(m.refreshUntil([&] { return m.viewModel().runners().size() == 2; })) << m.describe();
    ProcessChurn churn;

    // Until workers were seen to come and go a few times (or the patience bound).
    int changes = 0;
    bool wasBusy = false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int round = 0; (round < 40 || changes < 4) && std::chrono::steady_clock::now() < deadline; ++round) {
        m.lightRefresh();
        ASSERT_EQ(m.viewModel().runners().size(), 2u) << m.describe();
        expectPlausible(m.snapshot("mac-1"), m.describe());
        expectPlausible(m.snapshot("web-2"), m.describe());
        EXPECT_FALSE(m.snapshot("web-2").localState.isBusy());
        changes += m.snapshot("mac-1").localState.isBusy() != wasBusy;
        wasBusy = m.snapshot("mac-1").localState.isBusy();
        m.run(QCoro::sleepFor(std::chrono::milliseconds(50)));
    }
    EXPECT_GE(changes, 4) << "the jobs' workers were never seen to come and go";
    m.fullRefresh();
    expectPlausible(m.snapshot("mac-1"), m.describe());
    EXPECT_GT(churn.started(), 0);
}

} // namespace
} // namespace corvane::e2e
