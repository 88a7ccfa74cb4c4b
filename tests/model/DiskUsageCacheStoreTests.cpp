/*
 * Tests the disk usage cache on real files: several writers at once, a missing file and folder,
 * and paths that are not regular files. The concurrent test forks two writers, adds a writing
 * thread, and decodes the file over and over meanwhile. A reader must find a whole, valid file at
 * any moment, though one writer's update may replace another's.
 */
#include "services/DiskUsageCacheStore.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// A fixed time, so that records built separately by record() compare equal.
const Date measured = dateFromSecondsSince1970(1'750'000'000);

DiskUsageRecord record(const std::string& id, std::int64_t bytes)
{
    return {id, "/home/ci/runners/" + id, "_work", FileIdentity{2049, 7}, measured, DiskUsageBreakdown{bytes, 0, 0, 0, 0, 0, 0, 0}};
}

std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeMany(const DiskUsageCacheStore& store, const std::string& id)
{
    for (int i = 1; i <= 100; ++i)
        store.record({record(id, i)}, measured);
}

TEST(DiskUsageCacheStore, WritersInSeveralProcessesAtOnceAlwaysLeaveAValidFile)
{
    testing::TemporaryFolder folder;
    const DiskUsageCacheStore store(folder.path() / "Corvane" / "disk-usage.json");
    // Writes the file before any writer starts, so the reading loop below cannot mistake a file
    // not yet made for a damaged one.
    ASSERT_EQ(store.record({record("seed", 1)}, measured), std::nullopt);

    // Two corvanectl runs and the application: two other processes and a thread of this one.
    std::vector<pid_t> children;
    for (const char* id : {"ctl-1", "ctl-2"}) {
        // The forks come before the thread is started: a forked child keeps just the calling
        // thread, and a lock held by another one would stay locked in it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which skips destructors and exit handlers. Returning
        // normally would remove the temporary folder under the others and run the rest of the
        // tests twice.
        if (child == 0) {
            writeMany(store, id);
            ::_exit(0);
        }
        children.push_back(child);
    }
    std::atomic<bool> done = false;
    std::thread application([&] {
        writeMany(store, "app");
        done = true;
    });
    int readings = 0;
    int invalid = 0;
    // Reads while at least the thread is still writing. The children may run longer, so they are
    // waited for before the final check.
    while (!done) {
        ++readings;
        if (!DiskUsageCacheFile::decode(contentsOf(store.file())))
            ++invalid;
    }
    application.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal fails here too, since WIFEXITED is false for it.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    EXPECT_EQ(invalid, 0) << "of " << readings << " readings";
    const auto records = DiskUsageCacheFile::decode(contentsOf(store.file()));
    ASSERT_TRUE(records.has_value());
    // The last writer's records are all there; an update another writer renamed over may be lost.
    EXPECT_FALSE(records->empty());
    EXPECT_EQ(std::filesystem::status(store.file()).permissions(), std::filesystem::perms(0600));
    // Counts the entries in the cache's folder; the one expected is the cache file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.file().parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file was left behind";
}

TEST(DiskUsageCacheStore, AMissingFileReadsAsEmptyAndItsFolderIsMadeForTheUserOnly)
{
    testing::TemporaryFolder folder;
    // Neither "cache" nor "Corvane" exists yet, so record() has to make both levels. The
    // permissions are checked on the inner one.
    const DiskUsageCacheStore store(folder.path() / "cache" / "Corvane" / "disk-usage.json");
    EXPECT_TRUE(store.load().empty());
    ASSERT_EQ(store.record({record("a", 5)}, measured), std::nullopt);
    EXPECT_EQ(store.load(), std::vector<DiskUsageRecord>{record("a", 5)});
    EXPECT_EQ(std::filesystem::status(store.file().parent_path()).permissions(), std::filesystem::perms::owner_all);
}

TEST(DiskUsageCacheStore, AFifoOrAnEndlessDeviceAtThePathReadsAsEmpty)
{
    // Opened the plain way, a FIFO without a writer blocks the refresh for good.
    testing::TemporaryFolder folder;
    const std::filesystem::path fifo = folder.path() / "fifo.json", endless = folder.path() / "endless.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero has no end, so reading to end of file would not return.
    std::filesystem::create_symlink("/dev/zero", endless);
    for (const auto& path : {fifo, endless})
        EXPECT_TRUE(DiskUsageCacheStore(path).load().empty()) << path;
}

} // namespace
} // namespace corvane
