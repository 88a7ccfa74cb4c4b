// Booting and shutting down leave nothing behind, however the processes were started.

#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

// Everything that was seen running, with its start time, so a reused pid does not count.
std::vector<sim::ProcStat> snapshot(const std::vector<pid_t>& pids)
{
    std::vector<sim::ProcStat> stats;
    for (pid_t pid : pids)
        if (auto stat = sim::readProcStat(pid))
            stats.push_back(*stat);
    return stats;
}

bool anyAlive(const std::vector<sim::ProcStat>& stats)
{
    for (const auto& stat : stats)
        if (sim::isAlive(stat.pid, stat.startTicks))
            return true;
    return false;
}

TEST(DemoShutdown, LeavesNoProcessBehind)
{
    ScenarioMachine machine("demo");
    machine->boot();
    fs::path busyWorker = machine->runnerFolder("build-mac-2") / "bin" / "Runner.Worker";
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return !processesRunning(busyWorker).empty(); }));
    // The endless job leaves a daemon in a session of its own; it must end too.
    fs::path step = machine->runnerFolder("build-mac-2") / "externals" / "node20" / "bin" / "node";
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        auto steps = snapshot(processesRunning(step));
        return std::any_of(steps.begin(), steps.end(), [](const sim::ProcStat& stat) { return stat.processGroup == stat.pid; });
    }));
    std::vector<sim::ProcStat> seen = snapshot(machine->processes());
    ASSERT_GE(seen.size(), 10u);
    machine->shutdown();
    EXPECT_TRUE(machine->processes().empty());
    EXPECT_FALSE(anyAlive(seen));
    EXPECT_EQ(launchctl(*machine, {"print", serviceTarget(*machine, "web-idle")}).exitCode, 113);
}

TEST(DemoShutdown, TheMachineCanBootAgainAfterAShutdown)
{
    ScenarioMachine machine("idle");
    machine->boot();
    EXPECT_THROW(machine->boot(), sim::SimError);
    machine->shutdown();
    machine->boot();
    ToolRun print = launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")});
    EXPECT_EQ(parsePrint(print.out).state, "running");
    machine->shutdown();
    EXPECT_TRUE(machine->processes().empty());
}

TEST(DemoShutdown, ASandboxEndsWhenTheProcessThatBootedItEnds)
{
    // Orphans come back to this process, so the machine's ended launchd can be reaped here.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ScratchFolder folder;
    fs::path root = folder.path() / "machine";
    sim::Sandbox::build(root, sim::scenarioNamed("idle"), simProgram());
    // A child that boots the machine and dies without shutting it down.
    pid_t child = ::fork();
    if (child == 0) {
        try {
            sim::Sandbox sandbox = sim::Sandbox::open(root);
            sandbox.boot();
            ::kill(::getpid(), SIGKILL);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not boot the machine";
    sim::Sandbox sandbox = sim::Sandbox::open(root);
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return sandbox.processes().empty(); }));
    sandbox.shutdown();
    sim::pollUntil(patience, [&] { return ::waitpid(-1, &status, WNOHANG) < 0; });
}

} // namespace
} // namespace corvane::e2e
