/*
 * Checks how the time a runner's listener last ran is worked out from the log files in its _diag
 * folder. Each case writes real files into a temporary folder, sets their modification times and
 * compares the answer with the expected moment, or with no answer at all. The rule has two steps:
 * the date in the name selects the current logs, and their last write gives the time.
 */
#include "disk/ListenerLastRun.h"
#include "filesystem/SystemFileSystemReader.h"

#include "TemporaryFolder.h"

#include "TableCases.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ostream>
#include <utility>
#include <vector>

namespace corvane {
namespace {

const double testNowSeconds = 1772357400.0; // 2026-03-01 09:30 UTC

// A log to be created; with folder set, a directory of that name is made instead.
struct LogFile {
    const char* name;
    double writtenAt; // seconds since 1970
    bool folder = false;
};

struct LastRunCase {
    const char* name;
    std::vector<LogFile> logs;
    // Empty when the logs give no answer, which is different from a very old date.
    std::optional<double> expected;
};

CORVANE_TABLE_CASE_PRINTS(LastRunCase, row.name)

constexpr double day = 86400;

// In the second row the log named 10 February was written 11 days ago and the one named 1 January
// 2 days ago. The answer is 11 days, because the name picks the log first. In the third the
// current worker log, at 11 days, is later than the runner log at 12, so the later of the two
// counts.
const LastRunCase lastRunCases[] = {
    {"the newest runner log's last write",
     {{"Runner_20260217-080000-utc.log", testNowSeconds - 11 * day},
      {"Runner_20260101-080000-utc.log", testNowSeconds - 50 * day}},
     testNowSeconds - 11 * day},
    // The name says when the listener started; its last write, when it stopped.
    {"by the time in the name, not by the last write",
     {{"Runner_20260210-080000-utc.log", testNowSeconds - 11 * day},
      {"Runner_20260101-080000-utc.log", testNowSeconds - 2 * day}},
     testNowSeconds - 11 * day},
    {"a job's worker log written after the runner log",
     {{"Runner_20260217-080000-utc.log", testNowSeconds - 12 * day},
      {"Worker_20260217-090000-utc.log", testNowSeconds - 11 * day}},
     testNowSeconds - 11 * day},
    {"names not of the runner's form say nothing",
     {{"Runner_latest.log", testNowSeconds - day}, {"notes.txt", testNowSeconds - day}},
     std::nullopt},
    {"a folder named like a log is no log",
     {{"Runner_20260217-080000-utc.log", testNowSeconds - day, true}},
     std::nullopt},
    {"no logs at all", {}, std::nullopt},
};

class ListenerLastRun : public ::testing::TestWithParam<LastRunCase> {};

// Sets access and modification time alike, in whole seconds, so the comparison in the test can be
// exact. The ASSERT leaves only this helper; the calling test goes on with the failure recorded.
void setWrittenAt(const std::filesystem::path& file, double seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_P(ListenerLastRun, IsTheLastWriteOfTheCurrentLogs)
{
    testing::TemporaryFolder runnerFolder;
    runnerFolder.writeFile(".runner", "{}");
    runnerFolder.makeFolder("_diag");
    for (const LogFile& log : GetParam().logs) {
        const std::string relative = std::string("_diag/") + log.name;
        const auto path =
            log.folder ? runnerFolder.makeFolder(relative) : runnerFolder.writeFile(relative, "log line\n");
        // The time is set once the file has its content, since a later write would move it back to
        // the present.
        setWrittenAt(path, log.writtenAt);
    }
    SystemFileSystemReader reader;
    const auto lastRan = listenerLastRanAt(reader, runnerFolder.path());
    // The expected value may be dereferenced only in the other branch.
    if (!GetParam().expected)
        EXPECT_FALSE(lastRan.has_value());
    else
        EXPECT_EQ(lastRan, dateFromSecondsSince1970(*GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenerLastRun, ::testing::ValuesIn(lastRunCases),
                         testing::caseName<LastRunCase>);

// A runner folder without _diag, as before a first start, must give no answer and must not throw.
TEST(ListenerLastRunWithoutDiag, IsUnknown)
{
    testing::TemporaryFolder runnerFolder;
    SystemFileSystemReader reader;
    EXPECT_FALSE(listenerLastRanAt(reader, runnerFolder.path()).has_value());
}

} // namespace
} // namespace corvane
