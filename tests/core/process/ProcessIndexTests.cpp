/*
 * Checks the lookups that ProcessIndex offers over one table of process snapshots: parent,
 * children, latest entry for a pid, and the runner's programs. The shared table repeats a pid on
 * purpose, because the lookups resolve a repeat differently. Results that are lists must keep the
 * order of the table.
 */
#include "process/ProcessIndex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

ProcessInfoSnapshot process(std::int32_t pid, std::int32_t ppid, std::string path = "/bin/sh")
{
    ProcessInfoSnapshot p;
    p.pid = pid;
    p.ppid = ppid;
    p.executablePath = std::move(path);
    return p;
}

// pid 150 is listed twice, 900 only as a parent, 42 not at all.
const std::vector<ProcessInfoSnapshot> table{
    process(1, 0, "/sbin/launchd"),
    process(150, 1, "/bin/first"),
    process(200, 150, "/Users/me/r/bin/Runner.Listener"),
    process(300, 200, "/Users/me/r/bin.2.317.0/Runner.Worker"),
    process(150, 900, "/bin/second"),
    process(301, 300, "/Users/me/r/_work/Runner.Listener.sh"),
    process(302, 300, "/Users/me/runner.listener"),
    process(303, 900, "/Users/me/Runner.Worker/tool"),
    process(304, 300, "Runner.Listener"),
};

struct FamilyCase {
    std::int32_t pid;
    // No value means that the pid is not listed, which differs from a listed process whose parent
    // is 0.
    std::optional<std::int32_t> parent;
    std::optional<std::string> lastExecutable;
    std::vector<std::int32_t> children;
};

TEST(ProcessIndex, ParentsFromTheFirstOccurrenceProcessesFromTheLastChildrenInTableOrder)
{
    const ProcessIndex index(table);
    // Pid 150 shows the repeats: its parent is 1 from the first entry, its executable is
    // /bin/second from the last, and it is a child of both 1 and 900. Pids 900 and 0 have children
    // although they have no entry of their own.
    for (const FamilyCase& row : std::initializer_list<FamilyCase>{
             {1, 0, "/sbin/launchd", {150}},
             {150, 1, "/bin/second", {200}},
             {300, 200, "/Users/me/r/bin.2.317.0/Runner.Worker", {301, 302, 304}},
             {900, std::nullopt, std::nullopt, {150, 303}},
             {42, std::nullopt, std::nullopt, {}},
             {0, std::nullopt, std::nullopt, {1}},
         }) {
        EXPECT_EQ(index.parentOf(row.pid), row.parent) << row.pid;
        // Null when the pid is not listed, so it is tested before the path is read.
        const ProcessInfoSnapshot* last = index.lastWithID(row.pid);
        EXPECT_EQ(last ? std::optional(last->executablePath) : std::nullopt, row.lastExecutable) << row.pid;
        const auto children = index.childrenOf(row.pid);
        EXPECT_EQ(std::vector<std::int32_t>(children.begin(), children.end()), row.children) << row.pid;
    }
}

TEST(ProcessIndex, RunnerProgramsAreTheListenersAndWorkersByExactNameInTableOrder)
{
    const ProcessIndex index(table);
    std::vector<std::int32_t> pids;
    for (const ProcessInfoSnapshot* program : index.runnerPrograms())
        pids.push_back(program->pid);
    // Pid 301 has a longer file name, 302 another letter case, and 303 has the name only as a
    // folder, so all three are left out. The bare name of 304 counts.
    EXPECT_EQ(pids, (std::vector<std::int32_t>{200, 300, 304}));
}

TEST(ProcessIndex, AnEmptyTableHasNothing)
{
    const std::vector<ProcessInfoSnapshot> none;
    const ProcessIndex index(none);
    EXPECT_TRUE(index.runnerPrograms().empty());
    EXPECT_EQ(index.parentOf(1), std::nullopt);
    EXPECT_EQ(index.lastWithID(1), nullptr);
    EXPECT_TRUE(index.childrenOf(0).empty());
}

} // namespace
} // namespace corvane
