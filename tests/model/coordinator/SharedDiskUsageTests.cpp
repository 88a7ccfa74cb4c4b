// The disk-usage cache shared between runs: each run is a new coordinator over the same machine
// and the same cache file, as the application and corvanectl are.
#include "CoordinatorHarness.h"
#include "TemporaryFolder.h"

#include "services/DiskUsageCacheStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using namespace testing;

const RunnerSpec measuredRunner{"idle-1", 11};

class SharedDiskUsageTest : public ::testing::Test {
protected:
    SharedDiskUsageTest()
    {
        h.addRunner(measuredRunner);
        checkout(1'000'000);
    }

    // Writes the same path each time, so a later call replaces the size: 1,000,000 and then
    // 3,000,000 bytes measure as 3,000,000, not 4,000,000. The tests use this to tell a stored
    // value from a new one.
    void checkout(std::int64_t bytes) { h.files->addFile(CoordinatorHarness::rootOf(measuredRunner.name) + "/_work/app/src.bin", bytes); }

    // The next run of the application or corvanectl, sharing the cache file; its full refresh.
    const RunnerSnapshot& nextRun(bool reuse = true)
    {
        // Only the store passes from one run to the next. The returned snapshot should be read
        // before the next run replaces the coordinator.
        h.restart([this, reuse](CoordinatorCollaborators& c) {
            c.diskUsageStore = store;
            c.reuseStoredDiskUsage = reuse;
        });
        h.fullRefresh();
        return h.snapshot(measuredRunner.name);
    }

    std::string fileText() const
    {
        std::ifstream in(store->file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void writeFile(const std::string& text) const
    {
        // A test may write before any run has made the folder, and the stream would then fail
        // without a word.
        std::filesystem::create_directories(store->file().parent_path());
        std::ofstream(store->file()) << text;
    }

    CoordinatorHarness h;
    // Must stay above store, whose initializer uses this path.
    TemporaryFolder cache;
    std::shared_ptr<const DiskUsageCacheStore> store
        = std::make_shared<const DiskUsageCacheStore>(cache.path() / "Corvane" / "disk-usage.json");
};

TEST_F(SharedDiskUsageTest, AMeasurementIsReusedByTheNextRunForTenMinutes)
{
    const Date firstMeasured = h.clock + std::chrono::seconds(15); // the full refresh advances the throttle
    EXPECT_EQ(nextRun().diskUsage->checkoutsBytes, 1'000'000);
    checkout(3'000'000);

    // With the 15 s of the next refresh the record is 575 s old, just under the limit of 600.
    h.advance(560);
    const RunnerSnapshot& reused = nextRun();
    EXPECT_EQ(reused.diskUsage->checkoutsBytes, 1'000'000) << "walked again within ten minutes";
    EXPECT_EQ(reused.diskUsageMeasuredAt, firstMeasured);

    h.advance(30); // 605 s after the measurement
    const RunnerSnapshot& remeasured = nextRun();
    EXPECT_EQ(remeasured.diskUsage->checkoutsBytes, 3'000'000);
    EXPECT_EQ(remeasured.diskUsageMeasuredAt, h.clock);
}

TEST_F(SharedDiskUsageTest, FreshMeasuresAnewAndSharesTheResult)
{
    nextRun();
    checkout(3'000'000);
    h.advance(60);
    // A run that does not reuse still writes. Had it left the old record, the next run would find
    // it only 150 s old and report 1,000,000.
    EXPECT_EQ(nextRun(false).diskUsage->checkoutsBytes, 3'000'000);
    h.advance(60);
    EXPECT_EQ(nextRun().diskUsage->checkoutsBytes, 3'000'000);
}

TEST_F(SharedDiskUsageTest, ARecordOfAnotherFolderIsNotUsed)
{
    nextRun();
    checkout(3'000'000);
    // Same id and path, but the identity of another folder: a hand-edited or forged record.
    const std::string text = fileText();
    const auto records = DiskUsageCacheFile::decode(text);
    ASSERT_TRUE(records && records->size() == 1);
    std::vector<DiskUsageRecord> forged = *records;
    // The size stays at 1,000,000, so using the record in spite of its identity would show in the
    // result.
    forged[0].identity.fileID += 1;
    writeFile(DiskUsageCacheFile::encode(forged));

    // Well within ten minutes, so age cannot be why the record is turned down.
    h.advance(60);
    EXPECT_EQ(nextRun().diskUsage->checkoutsBytes, 3'000'000);
}

TEST_F(SharedDiskUsageTest, AFolderMadeAgainAtTheSamePathIsMeasuredAnew)
{
    nextRun();
    // The reverse of the forged record: here the record is unchanged and the folder on disk gets a
    // new identity.
    h.files->renewIdentity(CoordinatorHarness::rootOf(measuredRunner.name));
    checkout(3'000'000);
    h.advance(60);
    EXPECT_EQ(nextRun().diskUsage->checkoutsBytes, 3'000'000);
}

TEST_F(SharedDiskUsageTest, AnUntrustedFileIsIgnoredAndReplacedWithAValidOneOnlyTheUserCanRead)
{
    // The first text breaks off in the middle of a key; the second is complete but has version 2.
    for (const std::string& untrusted : {std::string("{\"format\": \"corvane.diskUsageCache\", \"ver"),
                                         std::string("{\"format\": \"corvane.diskUsageCache\", \"version\": 2, "
                                                     "\"records\": []}")}) {
        SCOPED_TRACE(untrusted);
        writeFile(untrusted);
        // Starts with wider permissions, so finding 0600 afterwards shows that the run tightened
        // them.
        std::filesystem::permissions(store->file(), std::filesystem::perms(0644));
        h.advance(700);
        EXPECT_EQ(nextRun().diskUsage->checkoutsBytes, 1'000'000);
        const auto records = DiskUsageCacheFile::decode(fileText());
        ASSERT_TRUE(records.has_value());
        EXPECT_EQ(records->size(), 1u);
        EXPECT_EQ(std::filesystem::status(store->file()).permissions(), std::filesystem::perms(0600));
    }
}

TEST_F(SharedDiskUsageTest, AFolderMeasuredRightAfterAnActionIsSharedToo)
{
    nextRun();
    const RunnerSpec added{"added-1", 21};
    h.addRunner(added);
    h.advance(1);
    h.viewModel().rebuildNow(); // measures the new folder at once, on this thread
    // Added only after the measurement. The next run must therefore report 0, the shared value; a
    // new walk would report 3,000,000.
    h.files->addFile(CoordinatorHarness::rootOf(added.name) + "/_work/app/src.bin", 3'000'000);
    h.advance(60);
    nextRun();
    EXPECT_EQ(h.snapshot(added.name).diskUsage->checkoutsBytes, 0);
}

} // namespace
} // namespace corvane
