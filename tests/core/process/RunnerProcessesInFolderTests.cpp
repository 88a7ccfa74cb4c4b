/*
 * Checks how process snapshots are matched to a runner folder by the path of their executable
 * alone. Hand-made snapshots go either to runnerProcessesRunIn, which gives a yes or no, or to
 * runnerListenersIn, which gives the set of matching pids.
 */
#include "process/RunnerProcessesInFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

ProcessInfoSnapshot running(std::int32_t pid, std::string executable)
{
    ProcessInfoSnapshot process;
    process.pid = pid;
    process.executablePath = std::move(executable);
    return process;
}

TEST(RunnerProcessesInFolder, OnlyAListenerOrWorkerInsideTheFolderCounts)
{
    struct Row {
        std::string executable;
        bool running;
    };
    // "/r/a2" begins with the same characters as "/r/a", so a match must end at a path separator.
    // Dots are resolved before comparing, which is why "/r/a/../a/bin" counts.
    const Row rows[] = {
        {"/r/a/bin/Runner.Listener", true},       {"/r/a/bin.2.3/Runner.Worker", true},
        {"/r/a/../a/bin/Runner.Listener", true},  {"/r/a2/bin/Runner.Listener", false},
        {"/opt/bin/Runner.Listener", false},      {"/r/a/bin/Runner.Listener.sh", false},
        {"/r/a/externals/node/bin/node", false},  {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(runnerProcessesRunIn("/r/a", {running(1, row.executable)}), row.running) << row.executable;
}

TEST(RunnerProcessesInFolder, TheListenersAreThoseRunningFromInsideAndNoWorker)
{
    // Pid 13 comes to "/r/a/bin/Runner.Listener" once its dots are resolved, so it is expected
    // beside 10.
    const std::vector<ProcessInfoSnapshot> processes = {
        running(10, "/r/a/bin/Runner.Listener"), running(11, "/r/a/bin/Runner.Worker"),
        running(12, "/r/a2/bin/Runner.Listener"), running(13, "/r/a/bin.2.3/../bin/Runner.Listener"),
        running(14, "/r/a/_work/tool/Runner.Listener.sh")};
    EXPECT_EQ(runnerListenersIn("/r/a", processes), (std::set<std::int32_t>{10, 13}));
    EXPECT_EQ(runnerListenersIn("/r/b", processes), std::set<std::int32_t>{});
}

} // namespace
} // namespace corvane
