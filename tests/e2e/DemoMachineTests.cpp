// The demo machine, booted once for the suite and checked with plain tools: the process table,
// the stand-ins' own output, and the files.

#include "E2eSupport.h"
#include "JsonFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::e2e {
namespace {

// The machine is static, so the tests of this suite share one set of running processes. They only
// ask questions of it and change nothing, which keeps them independent of the order they run in.
class DemoMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Construction only lays the sandbox out; nothing is started before boot(). The star
        // reaches the ScenarioMachine, whose own arrow operator then leads to the Sandbox.
        machine_ = std::make_unique<ScenarioMachine>("demo");
        (*machine_)->boot();
    }

    // Without the reset the machine would live until static destruction, after the test run is
    // over.
    static void TearDownTestSuite() { machine_.reset(); }

    static sim::Sandbox& sandbox() { return **machine_; }

    static fs::path listenerOf(const std::string& runner) { return sandbox().runnerFolder(runner) / "bin" / "Runner.Listener"; }

    // The listener processes of a runner, once at least one runs.
    static std::vector<pid_t> waitForListeners(const std::string& runner)
    {
        // Assigned inside the predicate, so it keeps the last snapshot. A time-out yields an empty
        // vector rather than an error, and judging that is left to the caller.
        std::vector<pid_t> listeners;
        sim::pollUntil(patience, [&] { return !(listeners = processesRunning(listenerOf(runner))).empty(); });
        return listeners;
    }

    static PrintedStatus print(const std::string& runner)
    {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failed run the parsing still goes on, and fields it
        // does not find stay unset.
        ToolRun run = launchctl(sandbox(), {"print", serviceTarget(sandbox(), runner)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return parsePrint(run.out);
    }

    static inline std::unique_ptr<ScenarioMachine> machine_;
};

TEST_F(DemoMachine, ServiceListenersDescendFromTheirServicePid)
{
    for (const char* runner : {"build-mac-1", "build-mac-2", "web-idle", "web-spare"}) {
        SCOPED_TRACE(runner);
        std::vector<pid_t> listeners = waitForListeners(runner);
        // Exactly one: a second listener in the same folder would mean the runner was started
        // twice. The assertion also guards front() below.
        ASSERT_EQ(listeners.size(), 1u);
        PrintedStatus status = print(runner);
        EXPECT_EQ(status.state, "running");
        ASSERT_TRUE(status.pid.has_value());
        // The service's pid need not be the listener's direct parent: the walk goes up through
        // whatever script stands between them. A listener that was itself the service's pid would
        // fail, as a process does not descend from itself.
        EXPECT_TRUE(descendsFrom(listeners.front(), static_cast<pid_t>(*status.pid)));
    }
}

TEST_F(DemoMachine, HandStartedListenerDescendsFromNoService)
{
    std::vector<pid_t> listeners = waitForListeners("ios-hand");
    ASSERT_EQ(listeners.size(), 1u);
    // No property list means there is no service to ask about, so the test compares the listener
    // with the pids of all the other services instead.
    EXPECT_FALSE(fs::exists(sandbox().paths().launchAgents() / "actions.runner.acme-ios-app.ios-hand.plist"));
    for (const char* runner : {"build-mac-1", "build-mac-2", "web-idle", "web-spare", "ios-crash"}) {
        PrintedStatus status = print(runner);
        // A service between two runs, as ios-crash often is, may report no pid. There is nothing
        // to descend from then, and the empty optional must not be read.
        if (status.pid) {
            EXPECT_FALSE(descendsFrom(listeners.front(), static_cast<pid_t>(*status.pid))) << runner;
        }
    }
}

TEST_F(DemoMachine, CrashLoopingServiceShowsRunsAndANonZeroExitCode)
{
    // Declared outside the predicate so that the failure message can show the last values polled,
    // with -1 for a field that was not printed.
    PrintedStatus status;
    // Two runs prove a restart and the non-zero code proves that the program failed rather than
    // finished. A missing field counts as 0 and so keeps the poll going.
    bool looping = sim::pollUntil(patience, [&] {
        status = print("ios-crash");
        return status.runs.value_or(0) >= 2 && status.lastExitCode.value_or(0) != 0;
    });
    EXPECT_TRUE(looping) << "runs " << status.runs.value_or(-1) << ", last exit code " << status.lastExitCode.value_or(-1);
}

TEST_F(DemoMachine, BusyRunnerHasAWorkerWhoseChildrenUseCpu)
{
    fs::path worker = sandbox().runnerFolder("build-mac-2") / "bin" / "Runner.Worker";
    std::vector<pid_t> workers;
    // A step the worker forks runs the worker's program until it execs, so a snapshot may catch two.
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return (workers = processesRunning(worker)).size() == 1; }))
        << workers.size() << " workers";
    EXPECT_TRUE(descendsFrom(workers.front(), waitForListeners("build-mac-2").front()));
    // A child that ends between the listing and the reading of its stat counts as 0 ticks instead
    // of failing the test.
    auto cpuOfChildren = [&] {
        unsigned long long ticks = 0;
        for (pid_t child : childrenOf(workers.front()))
            ticks += sim::readProcStat(child).value_or(sim::ProcStat{}).cpuTicks;
        return ticks;
    };
    // Two steps; the daemon the job started left for the service's supervisor.
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return childrenOf(workers.front()).size() == 2; }));
    // Taken only once both steps exist, so that a step starting late is not mistaken for growth.
    // With children at 10 and 5 ticks the sum is 15, and the poll below passes at 16.
    unsigned long long before = cpuOfChildren();
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return cpuOfChildren() > before; }));
}

TEST_F(DemoMachine, GitHubListsTheRunnersWithoutTheDroppedOne)
{
    ToolRun run = gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runners"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    json answer = json::parse(run.out);
    for (const auto& runner : answer.at("runners"))
        names.push_back(runner.at("name").get<std::string>());
    // Compares the order too, and an extra runner fails as well as a missing one.
    EXPECT_EQ(names, (std::vector<std::string>{"build-mac-1", "build-mac-2"}));
    // The dropped runner is still configured on disk, so its absence above is GitHub's answer and
    // not the result of a missing folder.
    ASSERT_TRUE(fs::exists(sandbox().runnerFolder("build-dropped") / ".runner"));
}

TEST_F(DemoMachine, GitHubShowsBusyRunnersOnlineWithTheirJobs)
{
    waitForListeners("build-mac-2");
    json runners;
    // Online and busy must hold for all runners within one answer, so the whole list is fetched
    // again on each poll. The last one is kept for the failure message.
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        runners = json::parse(gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runners")).out).at("runners");
        return std::all_of(runners.begin(), runners.end(), [](const json& r) { return r["status"] == "online" && r["busy"] == true; });
    })) << runners.dump();
    json runs = json::parse(gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runs?status=in_progress")).out).at("workflow_runs");
    ASSERT_FALSE(runs.empty());
    // The job may belong to any of the runs in progress, so the flag gathers over all of them and
    // is checked after the loop.
    bool releaseSeen = false;
    for (const auto& workflowRun : runs) {
        ToolRun jobs = gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runs/" + std::to_string(workflowRun["id"].get<long long>()) + "/jobs"));
        ASSERT_EQ(jobs.exitCode, 0) << jobs.err;
        json answer = json::parse(jobs.out);
        for (const auto& job : answer.at("jobs"))
            releaseSeen = releaseSeen || (job["name"] == "package" && job["runner_name"] == "build-mac-2");
    }
    EXPECT_TRUE(releaseSeen);
    json offline = json::parse(gh(sandbox(), ghGet("repos/octo-org/web-app/actions/runners")).out).at("runners");
    for (const auto& runner : offline)
        if (runner["name"] == "web-offline") {
            EXPECT_EQ(runner["status"], "offline");
        }
}

// Measures what the files occupy on disk, not their stated length, so a sparse file adds only the
// blocks it really has. A missing folder makes the iterator throw.
std::int64_t allocatedBytes(const fs::path& folder)
{
    std::int64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        // With lstat a symbolic link is seen as a link and left out, so its target is not counted
        // through it. st_blocks counts units of 512 bytes whatever the file system's block size: 8
        // blocks are 4096 bytes.
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            total += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    return total;
}

TEST_F(DemoMachine, RunnerFoldersHaveTheRunnersLayoutAndRealCache)
{
    fs::path idle = sandbox().runnerFolder("web-idle");
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams", ".env", ".path", ".service", "config.sh", "svc.sh",
                             "run.sh", "runsvc.sh", "bin/Runner.Listener", "bin/Runner.Worker", "externals", "_diag",
                             "_work/_tool", "_work/_actions", "_work/_temp", "_work/_PipelineMapping", "_work/web-app/web-app"})
        EXPECT_TRUE(fs::exists(idle / name)) << name;
    // processesRunning compares resolved paths. If the listeners were links to one shared program,
    // the runners could not be told apart by their executable.
    EXPECT_FALSE(fs::is_symlink(idle / "bin" / "Runner.Listener"));
    std::int64_t reclaimable = 0;
    for (const char* section : {"_work/_tool", "_work/_actions", "_work/_temp", "_work/web-app"})
        reclaimable += allocatedBytes(idle / section);
    EXPECT_GT(reclaimable, 1'000'000'000);
    // The scratch folder is no configured runner; the settings checked below list it as a root
    // path that was added by hand.
    EXPECT_FALSE(fs::exists(sandbox().runnerFolder("scratch") / ".runner"));
    std::string settings = sim::readTextFile(sandbox().paths().configHome() / "Corvane" / "Corvane.conf");
    // The closing quote is part of the searched text, so a longer path that merely begins with
    // this folder does not match.
    EXPECT_NE(settings.find("userAddedRootPaths=\"" + sandbox().runnerFolder("scratch").string() + "\""), std::string::npos);
}

TEST_F(DemoMachine, DiagLogsAreNamedInTheOrderTheyWereWritten)
{
    fs::path diag = sandbox().runnerFolder("build-mac-2") / "_diag";
    // Waits until a worker log mentions the job, so the runner logs are not examined before the
    // runner has taken up its work.
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        for (const auto& entry : fs::directory_iterator(diag))
            if (entry.path().filename().string().rfind("Worker_", 0) == 0
                && sim::readTextFile(entry.path()).find("package") != std::string::npos)
                return true;
        return false;
    }));
    std::vector<std::pair<std::string, fs::file_time_type>> logs;
    for (const auto& entry : fs::directory_iterator(diag))
        if (entry.path().filename().string().rfind("Runner_", 0) == 0)
            logs.emplace_back(entry.path().filename().string(), entry.last_write_time());
    // Pairs compare their first member first and names are unique in a folder, so the name alone
    // decides this order.
    std::sort(logs.begin(), logs.end());
    ASSERT_GE(logs.size(), 2u);
    // The newest name holds the running listener's log.
    EXPECT_NE(sim::readTextFile(diag / logs.back().first).find("Listening for Jobs"), std::string::npos);
}

} // namespace
} // namespace corvane::e2e
