// Readings racing the machine, on real processes and files: the live process table read on several
// threads while processes start and end, and discovery reading a ".runner" that another thread
// keeps rewriting. Fast, and run under ThreadSanitizer.

#include "ProcessChurn.h"
#include "TableCases.h"

#include "FixedProcessTable.h"
#include "TemporaryFolder.h"
#include "config/RunnerConfig.h"
#include "discovery/RunnerDiscovery.h"
#include "filesystem/SystemFileSystemReader.h"
#include "services/LiveProcessTable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

std::optional<ProcessInfoSnapshot> find(const std::vector<ProcessInfoSnapshot>& processes, pid_t pid)
{
    auto found = std::find_if(processes.begin(), processes.end(), [&](const ProcessInfoSnapshot& p) { return p.pid == pid; });
    return found == processes.end() ? std::nullopt : std::optional(*found);
}

// One listing as the table promises it: no process twice, every lasting process present and the
// same as before, every id a real one.
void expectConsistent(const std::vector<ProcessInfoSnapshot>& processes, const ProcessInfoSnapshot& steady)
{
    std::set<std::int32_t> seen;
    for (const ProcessInfoSnapshot& process : processes) {
        EXPECT_GT(process.pid, 0);
        EXPECT_GE(process.cpuTimeSeconds, 0);
        EXPECT_TRUE(seen.insert(process.pid).second) << "pid " << process.pid << " listed twice";
    }
    const auto again = find(processes, steady.pid);
    ASSERT_TRUE(again) << "a process that lived throughout is missing";
    EXPECT_EQ(again->startTime, steady.startTime);
    EXPECT_EQ(again->executablePath, steady.executablePath);
    EXPECT_EQ(again->ppid, ::getpid());
    EXPECT_TRUE(find(processes, ::getpid()));
}

TEST(LiveProcessTableWhileProcessesComeAndGo, ListsEveryLastingProcessOnceOnEveryThread)
{
    SteadyChild steady;
    ProcessChurn churn;
    const LiveProcessTable table;
    const auto first = find(table.listProcesses(), steady.pid());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->executablePath, fs::canonical("/bin/sleep").string());

    // Both readings at once: the guards' whole one and the refresh cycle's, which reads the
    // executable of the runner's programs only.
    ProcessInfoSnapshot steadyForRefresh = *first;
    steadyForRefresh.executablePath.clear();
    auto readMany = [&](bool whole) {
        for (int i = 0; i < 30; ++i)
            expectConsistent(whole ? table.listProcesses() : table.listProcessesForRefresh(), whole ? *first : steadyForRefresh);
    };
    std::thread other(readMany, false);
    readMany(true);
    other.join();
    EXPECT_GT(churn.started(), 0);
}

const std::string firstFile
    = "\xEF\xBB\xBF{\"agentId\": 1, \"agentName\": \"first\", \"gitHubUrl\": \"https://github.com/octo-org/web-app\", "
      "\"workFolder\": \"_work\"}";
const std::string secondFile
    = "\xEF\xBB\xBF{\"agentId\": 20022, \"agentName\": \"second-name\", \"poolId\": 1, "
      "\"gitHubUrl\": \"https://github.com/octo-org/build-tools\", \"workFolder\": \"_work\"}";

RunnerConfig decoded(const std::string& file)
{
    return RunnerConfig::parse(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
}

void writeAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Truncated and written in two halves, as a writer that does not replace the file does.
void rewriteInPlace(const fs::path& file, const std::string& contents)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const std::size_t half = contents.size() / 2;
    writeAll(fd, contents.data(), half);
    std::this_thread::yield();
    writeAll(fd, contents.data() + half, contents.size() - half);
    ::close(fd);
}

// Written beside it and renamed over it: a reader sees the old file or the new one.
void replaceByRename(const fs::path& file, const std::string& contents)
{
    const fs::path next = file.string() + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    writeAll(fd, contents.data(), contents.size());
    ::close(fd);
    fs::rename(next, file);
}

struct RewriteRow {
    const char* name;
    std::function<void(const fs::path&, const std::string&)> rewrite;
    bool mayReadUnconfigured; // a reading may meet a file half written
};
CORVANE_TABLE_CASE_PRINTS(RewriteRow, row.name)

class RunnerFileRewrittenWhileDiscovering : public ::testing::TestWithParam<RewriteRow> {};

TEST_P(RunnerFileRewrittenWhileDiscovering, ReadsTheOldFileTheNewOneOrNoConfigurationAndNothingElse)
{
    const RewriteRow& row = GetParam();
    testing::TemporaryFolder folder;
    const fs::path root = folder.makeFolder("runner");
    folder.writeFile("runner/.runner", firstFile);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (bool second = true; !stop; second = !second)
            row.rewrite(root / ".runner", second ? secondFile : firstFile);
    });
    const SystemFileSystemReader reader;
    const testing::FixedProcessTable table(::getuid());
    const RunnerDiscovery discovery(reader, table);

    int unconfigured = 0;
    for (int i = 0; i < 500; ++i) {
        const std::vector<DiscoveredRunner> runners = discovery.discover(std::nullopt, {root});
        ASSERT_EQ(runners.size(), 1u);
        if (runners[0].issue) {
            EXPECT_EQ(runners[0].issue, DiscoveryIssue::notConfigured);
            EXPECT_FALSE(runners[0].config);
            ++unconfigured;
        } else {
            EXPECT_TRUE(runners[0].config == decoded(firstFile) || runners[0].config == decoded(secondFile));
        }
    }
    stop = true;
    writer.join();
    EXPECT_TRUE(row.mayReadUnconfigured || unconfigured == 0) << unconfigured << " readings without a configuration";

    row.rewrite(root / ".runner", secondFile);
    EXPECT_EQ(discovery.discover(std::nullopt, {root}).at(0).config, decoded(secondFile));
}

INSTANTIATE_TEST_SUITE_P(Faults, RunnerFileRewrittenWhileDiscovering,
                         ::testing::Values(RewriteRow{"inPlace", rewriteInPlace, true},
                                           RewriteRow{"byRename", replaceByRename, false}),
                         [](const ::testing::TestParamInfo<RewriteRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane::e2e
