/*
 * Checks how the bytes of a runner folder are divided among the sections of DiskUsageBreakdown. A
 * table builds small in-memory folders and measures each with one and with four threads, which
 * must agree. File sizes are chosen so that a sum reveals which files went into it. Further tests
 * cover the error for an unreadable runner folder, the totals derived from a breakdown, and a
 * large walk shared by several threads.
 */
#include "disk/DiskUsageMeasurer.h"
#include "TableCases.h"

#include "filesystem/RunnerCoreError.h"

#include "InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <ostream>

namespace corvane {

// This stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent
// lookup, which searches the namespace of DiskUsageBreakdown itself. Inside, it would be passed
// over and a failure would print raw bytes.
void PrintTo(const DiskUsageBreakdown& b, std::ostream* out)
{
    *out << "{checkouts " << b.checkoutsBytes << ", tool " << b.toolCacheBytes << ", actions " << b.actionsBytes << ", temp "
         << b.tempBytes << ", oldLogs " << b.oldLogsBytes << ", keptLogs " << b.keptLogsBytes << ", binaries " << b.binariesBytes
         << ", other " << b.otherBytes << "}";
}

namespace {

using testing::InMemoryFileSystem;

const std::string root = "/home/u/runner";

struct MeasureCase {
    const char* name;
    // Runs on a file system that holds just the empty runner folder, so a row without a .runner
    // file expects no bytes for one.
    std::function<void(InMemoryFileSystem&)> build;
    std::string workFolderName;
    DiskUsageBreakdown expected;
};
CORVANE_TABLE_CASE_PRINTS(MeasureCase, row.name)

DiskUsageBreakdown only(std::int64_t DiskUsageBreakdown::*field, std::int64_t bytes)
{
    // Bytes in one section and the defaults elsewhere, so a file counted in the wrong section
    // breaks the comparison twice.
    DiskUsageBreakdown breakdown;
    breakdown.*field = bytes;
    return breakdown;
}

void runnerFile(InMemoryFileSystem& fs) { fs.addFile(root + "/.runner", 4096); }

const MeasureCase measureCases[] = {
    {"only .runner counts as other", runnerFile, "_work", only(&DiskUsageBreakdown::otherBytes, 4096)},
    {"work folder sections",
     [](InMemoryFileSystem& fs) {
         // The tool cache adds up to 1000 + 10 = 1010, whatever the depth of the files.
         fs.addFile(root + "/_work/_tool/node/18/bin/node", 1000).addFile(root + "/_work/_tool/go/go.tgz", 10);
         fs.addFile(root + "/_work/_actions/actions/checkout/v4/index.js", 200);
         fs.addFile(root + "/_work/_temp/runner_file_commands/x", 30);
         // This folder is the runner's own bookkeeping, so its 4 bytes go to other and not to the
         // checkouts, although it lies in the work folder.
         fs.addFile(root + "/_work/_PipelineMapping/owner/repo/PipelineFolder.json", 4);
         // What has no special name in the work folder counts as checkouts, a single loose file
         // included: 5000 + 7 = 5007.
         fs.addFile(root + "/_work/my-repo/my-repo/src/main.c", 5000).addFile(root + "/_work/loose-file", 7);
     },
     "_work", DiskUsageBreakdown{.checkoutsBytes = 5007, .toolCacheBytes = 1010, .actionsBytes = 200, .tempBytes = 30, .otherBytes = 4}},
    {"another work folder name leaves _work as other",
     [](InMemoryFileSystem& fs) {
         // With "w" as the work folder, _work is just another folder in the runner's root and goes
         // to other.
         fs.addFile(root + "/_work/repo/file", 100);
         fs.addFile(root + "/w/repo/file", 20).addFile(root + "/w/_tool/t", 3);
     },
     "w", DiskUsageBreakdown{.checkoutsBytes = 20, .toolCacheBytes = 3, .otherBytes = 100}},
    {"a work folder named _diag is measured as the logs",
     [](InMemoryFileSystem& fs) {
         // The folder has two roles here, and its role as log folder wins. Otherwise the newest
         // log would count as a checkout and so as reclaimable.
         fs.addFile(root + "/_diag/Runner_20240101-000000-utc.log", 9).addFile(root + "/_diag/Runner_20240102-000000-utc.log", 1);
     },
     "_diag", DiskUsageBreakdown{.oldLogsBytes = 9, .keptLogsBytes = 1}},
    {"a work folder named bin is measured as the programs",
     [](InMemoryFileSystem& fs) { fs.addFile(root + "/bin/Runner.Listener", 9); },
     "bin", only(&DiskUsageBreakdown::binariesBytes, 9)},
    {"a stray log name and a folder named like a log are kept",
     [](InMemoryFileSystem& fs) {
         // Runner_zzz.log sorts after the dated names but has no date, so it must not take the
         // place of the newest log. The one from 2 January is kept with its 10 bytes, the stray
         // file adds 100 and the folder x.log 1000, which makes 1110 kept and 1 old.
         fs.addFile(root + "/_diag/Runner_20240101-000000-utc.log", 1).addFile(root + "/_diag/Runner_20240102-000000-utc.log", 10);
         fs.addFile(root + "/_diag/Runner_zzz.log", 100).addFile(root + "/_diag/x.log/inner", 1000);
     },
     "_work", DiskUsageBreakdown{.oldLogsBytes = 1, .keptLogsBytes = 1110}},
    {"diag keeps the newest runner and worker logs and everything not a log",
     [](InMemoryFileSystem& fs) {
         fs.addFile(root + "/_diag/Runner_20240101-120000-utc.log", 1);
         fs.addFile(root + "/_diag/Runner_20240102-120000-utc.log", 10);
         // The newest log is chosen for each prefix separately, so this one is kept although a
         // Runner log is newer.
         fs.addFile(root + "/_diag/Worker_20240101-130000-utc.log", 100);
         fs.addFile(root + "/_diag/pages/1.log", 1000).addFile(root + "/_diag/notes.txt", 10000);
         // A .log file with neither prefix counts as old, giving 1 + 100000 = 100001. Kept are 10
         // + 100 + 1000 + 10000 = 11110: the two newest logs, the pages folder and the text file.
         fs.addFile(root + "/_diag/other.log", 100000);
     },
     "_work", DiskUsageBreakdown{.oldLogsBytes = 100001, .keptLogsBytes = 11110}},
    {"one log per prefix means no old logs",
     [](InMemoryFileSystem& fs) {
         fs.addFile(root + "/_diag/Runner_1.log", 1).addFile(root + "/_diag/Worker_1.log", 2);
     },
     "_work", only(&DiskUsageBreakdown::keptLogsBytes, 3)},
    {"binaries by exact name or with a dot",
     [](InMemoryFileSystem& fs) {
         // A name belongs to the programs if it is bin or externals, alone or followed by a dot: 1
         // + 10 + 100 + 1000 = 1111. A plain prefix test would also take bintray and bin-old,
         // whose 110000 bytes belong to other.
         fs.addFile(root + "/bin/Runner.Listener", 1).addFile(root + "/bin.2.311.0/Runner.Worker", 10);
         fs.addFile(root + "/externals/node20/bin/node", 100).addFile(root + "/externals.2.311.0/git/git", 1000);
         fs.addFile(root + "/bintray/x", 10000).addFile(root + "/bin-old", 100000);
     },
     "_work", DiskUsageBreakdown{.binariesBytes = 1111, .otherBytes = 110000}},
    {"a link is never followed",
     [](InMemoryFileSystem& fs) {
         // The target lies outside the runner folder. Had either link been followed, in the work
         // folder or beside it, a billion bytes would appear in the result.
         fs.addFile("/big/huge.bin", 1'000'000'000);
         fs.addLink(root + "/_work/linked-repo", "/big").addLink(root + "/cache", "/big");
         fs.addFile(root + "/_work/repo/f", 5);
     },
     "_work", only(&DiskUsageBreakdown::checkoutsBytes, 5)},
    {"a missing work folder and _diag count nothing", runnerFile, "_work", only(&DiskUsageBreakdown::otherBytes, 4096)},
    {"an unlistable work folder counts as empty",
     [](InMemoryFileSystem& fs) {
         runnerFile(fs);
         // The 5 bytes inside are lost to the sum without an error, and the 4096 of .runner are
         // still counted.
         fs.addFile(root + "/_work/repo/f", 5).denyPermission(root + "/_work");
     },
     "_work", only(&DiskUsageBreakdown::otherBytes, 4096)},
    {"an unlistable _diag counts nothing",
     [](InMemoryFileSystem& fs) {
         // Uses a failing read where the row before uses a refused permission; both kinds of error
         // must leave the section at nothing.
         fs.addFile(root + "/_diag/Runner_1.log", 5).addFile(root + "/_diag/Runner_0.log", 5).failReads(root + "/_diag");
     },
     "_work", DiskUsageBreakdown{}},
    {"an unlistable sub-folder counts 0 and the walk goes on",
     [](InMemoryFileSystem& fs) {
         // The locked folder loses its 5 bytes while its neighbour's 7 still count. In the tool
         // cache the failing folder loses 11 and the other keeps 13.
         fs.addFile(root + "/_work/repo/locked/f", 5).addFile(root + "/_work/repo/open/f", 7).denyPermission(root + "/_work/repo/locked");
         fs.addFile(root + "/_work/_tool/broken/f", 11).failReads(root + "/_work/_tool/broken");
         fs.addFile(root + "/_work/_tool/fine/f", 13);
     },
     "_work", DiskUsageBreakdown{.checkoutsBytes = 7, .toolCacheBytes = 13}},
};

class DiskUsageMeasurerCases : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(DiskUsageMeasurerCases, MeasuresEachSection)
{
    InMemoryFileSystem fs;
    fs.addFolder(root);
    GetParam().build(fs);
    // One thread and four must give the same breakdown, so the division into sections may not
    // depend on the order in which folders are visited.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(DiskUsageMeasurer(fs, threads).measure(root, GetParam().workFolderName), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DiskUsageMeasurerCases, ::testing::ValuesIn(measureCases),
                         [](const auto& testInfo) {
                             // GoogleTest allows only letters, digits and underscores in a test
                             // name, so the spaces, dots and hyphens of the table's names are
                             // replaced. Names must still differ from each other afterwards.
                             std::string name = testInfo.param.name;
                             // The cast inside the loop matters because isalnum is undefined for a
                             // negative value, which a plain char can hold.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The runner folder itself is the exception to the rule that an unlistable folder counts as
// nothing: a zero here would pass for a real measurement. A refused permission and a missing
// folder both have to raise.
TEST(DiskUsageMeasurer, AnUnlistableRunnerFolderRaisesTheReadersError)
{
    InMemoryFileSystem fs;
    fs.addFile(root + "/.runner", 1).denyPermission(root);
    try {
        DiskUsageMeasurer(fs).measure(root, "_work");
        // Reached only when measure returns normally; without it the test would pass when nothing
        // is thrown.
        ADD_FAILURE() << "did not throw";
    } catch (const RunnerCoreError& error) {
        EXPECT_EQ(error, RunnerCoreError::permissionDenied(root));
    }
    EXPECT_THROW(DiskUsageMeasurer(fs).measure("/nowhere", "_work"), std::system_error);
}

TEST(DiskUsageMeasurer, OnlyCheckoutsToolsActionsTempAndOldLogsAreReclaimable)
{
    // Each size is a different power of two, so a total tells exactly which fields it holds:
    // 1+2+4+8 = 15 for the work folder, plus 16 for the old logs = 31, and all eight = 255.
    DiskUsageBreakdown breakdown{1, 2, 4, 8, 16, 32, 64, 128};
    EXPECT_EQ(breakdown.workCleanableBytes(), 15);
    EXPECT_EQ(breakdown.totalReclaimableBytes(), 31);
    EXPECT_EQ(breakdown.totalBytes(), 255);
}

// Remembers which threads listed folders.
class ThreadRecordingFileSystem : public InMemoryFileSystem {
public:
    void forEachEntryWithAttributes(const std::filesystem::path& url,
                                    const std::function<void(const DirectoryEntryFacts&)>& visit) const override
    {
        {
            // The lock is released before the listing below starts. Held any longer, it would make
            // the walks take turns and hide faults that appear only when threads overlap.
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        InMemoryFileSystem::forEachEntryWithAttributes(url, visit);
    }
    std::size_t threadCount() const
    {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }
    // Called before each measurement, because the set would otherwise gather the threads of
    // earlier runs and exceed the limit checked next.
    void forgetThreads()
    {
        std::lock_guard lock(mutex_);
        threads_.clear();
    }

private:
    // Both are mutable because the overridden listing method is const and still has to record its
    // caller.
    mutable std::mutex mutex_;
    mutable std::set<std::thread::id> threads_;
};

// Many folders spread over several sections, so that several threads share the walk.
TEST(DiskUsageMeasurer, AParallelWalkCountsEveryFileOnce)
{
    ThreadRecordingFileSystem fs;
    std::int64_t checkouts = 0;
    for (int repo = 0; repo < 6; ++repo)
        for (int folder = 0; folder < 40; ++folder)
            for (int file = 0; file < 5; ++file) {
                // No two of the 1200 files are of equal size: folder and file add at most 395,
                // which is below the step of 1000 between repositories. A file missed and another
                // counted twice therefore cannot cancel out.
                std::int64_t size = repo * 1000 + folder * 10 + file + 1;
                fs.addFile(root + "/_work/repo" + std::to_string(repo) + "/d" + std::to_string(folder) + "/sub/f" + std::to_string(file), size);
                checkouts += size;
            }
    // A long chain with one folder at each level gives the threads nothing to split, unlike the
    // broad checkouts above.
    fs.addFile(root + "/_work/_tool/deep/a/b/c/d/e/f", 3);
    for (unsigned threads : {1u, 2u, 4u, 16u}) {
        SCOPED_TRACE(threads);
        fs.forgetThreads();
        auto breakdown = DiskUsageMeasurer(fs, threads).measure(root, "_work");
        EXPECT_EQ(breakdown, (DiskUsageBreakdown{.checkoutsBytes = checkouts, .toolCacheBytes = 3}));
        // An upper bound only: a thread that finds no folder left to list is never recorded, so an
        // exact count would fail at random.
        EXPECT_LE(fs.threadCount(), threads);
    }
    fs.forgetThreads();
    // Without a thread count the measurer picks its own, which may not go beyond four.
    DiskUsageMeasurer(fs).measure(root, "_work");
    EXPECT_LE(fs.threadCount(), 4u);
}

} // namespace
} // namespace corvane
