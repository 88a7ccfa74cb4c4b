/*
 * Checks how many bytes a clean is said to free, per section, for a chosen set of sections, and
 * for the clean of inactive runners. The cases run on one fixed set of disk figures and on a
 * runner without any, which must count as zero.
 */
#include "state/RunnerCleanBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace corvane {
namespace {

using Sections = std::set<CleanupSection>;

// An empty usage stands for a runner that was never measured, which differs from one measured at
// zero bytes.
RunnerSnapshot measured(std::optional<DiskUsageBreakdown> usage)
{
    RunnerSnapshot runner;
    runner.id = "1:2";
    runner.name = "mac-1";
    runner.diskUsage = usage;
    return runner;
}

// The single figures all differ, so reading the wrong field changes a result. The kept logs and
// the binaries are filled in to show that they stay out of the totals.
DiskUsageBreakdown usage()
{
    DiskUsageBreakdown u;
    u.checkoutsBytes = 300'000'000;
    u.toolCacheBytes = 520'000'000;
    u.actionsBytes = 60'000'000;
    u.tempBytes = 30'000'000;
    u.oldLogsBytes = 70'000'000;
    u.keptLogsBytes = 5'000'000;
    u.binariesBytes = 400'000'000;
    return u;
}

// Actions and temp share one section: 60 MB + 30 MB gives the 90 MB expected below.
TEST(RunnerCleanBytes, EachSectionCountsWhatItsCleanFrees)
{
    const std::pair<CleanupSection, std::int64_t> rows[] = {
        {CleanupSection::checkouts, 300'000'000},
        {CleanupSection::toolCache, 520'000'000},
        {CleanupSection::actionsAndTemp, 90'000'000},
        {CleanupSection::oldLogs, 70'000'000},
    };
    for (const auto& [section, bytes] : rows) {
        EXPECT_EQ(RunnerCleanBytes::sectionBytes(measured(usage()), section), bytes);
        // A missing measurement gives zero rather than an error.
        EXPECT_EQ(RunnerCleanBytes::sectionBytes(measured(std::nullopt), section), 0) << "unmeasured";
    }
}

// The work sections come to 300 + 520 + 90 = 910 MB, and the 70 MB of old logs raise that to 980
// MB.
TEST(RunnerCleanBytes, TotalsFollowTheChosenSectionsAndTheOldLogsChoice)
{
    struct Row {
        const char* name;
        std::optional<DiskUsageBreakdown> usage;
        Sections sections;
        std::int64_t freed;
        // Stays at 910 MB whatever sections the row chooses, because the clean of inactive runners
        // takes only the old-logs flag.
        std::int64_t workFilesOnly;
        std::int64_t withOldLogs;
    };
    const Row rows[] = {
        {"the three work sections", usage(),
         {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp}, 910'000'000,
         910'000'000, 980'000'000},
        {"old logs alone", usage(), {CleanupSection::oldLogs}, 70'000'000, 910'000'000, 980'000'000},
        {"no section", usage(), {}, 0, 910'000'000, 980'000'000},
        {"never measured", std::nullopt, {CleanupSection::checkouts, CleanupSection::oldLogs}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunnerSnapshot runner = measured(row.usage);
        EXPECT_EQ(RunnerCleanBytes::freedBytes(runner, row.sections), row.freed);
        EXPECT_EQ(RunnerCleanBytes::inactiveCleanBytes(runner, false), row.workFilesOnly);
        EXPECT_EQ(RunnerCleanBytes::inactiveCleanBytes(runner, true), row.withOldLogs);
    }
}

} // namespace
} // namespace corvane
