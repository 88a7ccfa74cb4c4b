#include "services/LiveFileRemover.h"

#include "InMemoryFileSystem.h"
#include "RealFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <thread>

namespace corvane {

void PrintTo(const FileRemoverError& error, std::ostream* out) { *out << error.what(); }

namespace {

namespace fs = std::filesystem;
using testing::layOut;
using testing::treeOf;

template <class Operation>
std::optional<FileRemoverError> errorOf(Operation operation)
{
    try {
        operation();
    } catch (const FileRemoverError& error) {
        return error;
    }
    return std::nullopt;
}

// A real runner folder on disk; the guard learns about it from an in-memory description of the
// same paths, so these tests also show that the remover acts on exactly what the guard approved.
class LiveFileRemoverTest : public ::testing::Test {
protected:
    LiveFileRemoverTest()
    {
        layOut(root, {".runner", ".credentials", "_work/_tool/node/18/bin/node", "_work/my-repo/src/main.c",
                      "_diag/Runner_20240101-000000-utc.log", "_diag/Runner_20240102-000000-utc.log"});
        reader.addFile((root / ".runner").native())
            .addFile((root / "_diag/Runner_20240101-000000-utc.log").native())
            .addFile((root / "_diag/Runner_20240102-000000-utc.log").native());
    }

    CleanupCheckInput inputFor(const fs::path& target, bool serviceStopped = true) const
    {
        return {target, root, "_work", reader.fileIdentity(root), {}, serviceStopped};
    }

    testing::TemporaryFolder temporary;
    fs::path root = temporary.path() / "home/actions-runner";
    testing::InMemoryFileSystem reader;
    LiveFileRemover remover;
};

TEST_F(LiveFileRemoverTest, DeletesAnApprovedItemAndNothingElse)
{
    EXPECT_EQ(errorOf([&] { remover.deleteCleanupItem(inputFor(root / "_work/my-repo"), reader); }), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "_work/my-repo"));
    EXPECT_TRUE(fs::exists(root / "_work/_tool/node/18/bin/node"));
}

TEST_F(LiveFileRemoverTest, ARefusedItemIsLeftUntouched)
{
    struct Row {
        const char* name;
        CleanupCheckInput input;
        CleanupRefusalReason expected;
    };
    CleanupCheckInput withoutIdentity = inputFor(root / "_work/my-repo");
    withoutIdentity.expectedIdentity.reset();
    const std::vector<Row> rows = {
        {"service running", inputFor(root / "_work/my-repo", false), CleanupRefusalReason::serviceStillRunning},
        {"newest log", inputFor(root / "_diag/Runner_20240102-000000-utc.log"), CleanupRefusalReason::newestDiagLog},
        {"no identity", withoutIdentity, CleanupRefusalReason::identityMismatch},
        {"the runner folder", inputFor(root), CleanupRefusalReason::outsideAllowedSection},
        {"a secret file", inputFor(root / "_work/../.credentials"), CleanupRefusalReason::outsideAllowedSection},
    };
    const auto before = treeOf(root);
    for (const Row& row : rows) {
        EXPECT_EQ(errorOf([&] { remover.deleteCleanupItem(row.input, reader); }),
                  FileRemoverError::cleanupRefused(row.expected))
            << row.name;
    }
    EXPECT_EQ(treeOf(root), before);
}

TEST_F(LiveFileRemoverTest, AnApprovedItemThatVanishedFails)
{
    EXPECT_EQ(errorOf([&] { remover.deleteCleanupItem(inputFor(root / "_work/gone"), reader); }),
              FileRemoverError::deleteFailed());
}

TEST_F(LiveFileRemoverTest, DeletesTheItemTheGuardApprovedWhateverItsSpelling)
{
    // "_work/my-repo/src/.." is approved as "_work/my-repo"; that is what goes.
    EXPECT_EQ(errorOf([&] { remover.deleteCleanupItem(inputFor(root / "_work/my-repo/src/.."), reader); }),
              std::nullopt);
    EXPECT_FALSE(fs::exists(root / "_work/my-repo"));
    EXPECT_TRUE(fs::exists(root / "_work/_tool"));
}

// While the remover deletes a job's temporary folder, another thread keeps exchanging a folder
// of the plan with a link to a victim folder outside the runner, atomically. However the two
// interleave, the victim never loses a file.
class SwapRace {
public:
    SwapRace(fs::path swapped, fs::path link) : swapped_(std::move(swapped)), link_(std::move(link))
    {
        thread_ = std::thread([this] { run(); });
        // Start deleting only once the swaps are under way (bounded: the thread is already running).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (swaps_.load() == 0 && !stopped_.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~SwapRace()
    {
        stop_ = true;
        thread_.join();
    }
    int swaps() const { return swaps_.load(); }

private:
    void run()
    {
        // Stops by itself once the remover has removed one side of the exchange, or after enough
        // swaps to span a delete; a short pause between swaps lets the delete take its locks.
        while (!stop_.load() && swaps_.load() < maxSwaps) {
            if (::renameat2(AT_FDCWD, swapped_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps_;
            else if (errno == ENOENT)
                break;
            for (int spin = 0; spin < pauseSpins && !stop_.load(std::memory_order_relaxed); ++spin) {
            }
        }
        stopped_ = true;
    }

    static constexpr int maxSwaps = 256;
    static constexpr int pauseSpins = 500;

    fs::path swapped_;
    fs::path link_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

TEST_F(LiveFileRemoverTest, ALinkSwappedInDuringTheDeleteNeverLeadsOutside)
{
    // The victim holds the same names as the swapped folders, so any path-based step taken through
    // the link would hit one of its files.
    const std::vector<std::string> jobFiles = {"1", "2", "3", "4", "5", "mid/1", "mid/2", "mid/3", "mid/4", "mid/deep/1",
                                               "mid/deep/2", "z/1"};
    const fs::path victim = temporary.path() / "victim";
    layOut(victim, jobFiles);
    layOut(victim, {"deep/1", "deep/2"});
    const auto victimTree = treeOf(victim);
    const fs::path job = root / "_work/_temp/job";
    const fs::path link = temporary.path() / "outside-link";
    constexpr int rounds = 1200;
    int swaps = 0;
    for (int round = 0; round < rounds; ++round) {
        layOut(job, jobFiles);
        fs::create_directory_symlink(victim, link);
        // Even rounds exchange the planned item itself, odd rounds a folder inside it.
        {
            SwapRace race(round % 2 == 0 ? job : job / "mid", link);
            errorOf([&] { remover.deleteCleanupItem(inputFor(job), reader); });
            swaps += race.swaps();
        }
        ASSERT_EQ(treeOf(victim), victimTree) << "round " << round;
        fs::remove_all(job);
        fs::remove_all(link);
    }
    EXPECT_GT(swaps, 0);
}

// Moving a runner folder to the Trash, with a Trash of the test's own.
class TrashTest : public LiveFileRemoverTest {
protected:
    TrashTest()
    {
        fs::create_directories(home / ".local/share");
        saveAndSet("HOME", home);
        saveAndSet("XDG_DATA_HOME", home / ".local/share");
    }
    ~TrashTest() override
    {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    RemovalCheckInput removalOf(GitHubRunnerState state) const
    {
        return {root, reader.fileIdentity(root), home, std::move(state), false, {}};
    }

    fs::path home = temporary.path() / "home";
    fs::path trash = home / ".local/share/Trash";

private:
    void saveAndSet(const std::string& name, const fs::path& value)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TrashTest, MovesAnApprovedRunnerFolderToTheTrash)
{
    const auto before = treeOf(root);
    EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
              std::nullopt);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(treeOf(trash / "files/actions-runner"), before);
    EXPECT_TRUE(fs::exists(trash / "info/actions-runner.trashinfo"));
}

TEST_F(TrashTest, ARefusedFolderStaysWhereItIs)
{
    const auto before = treeOf(root);
    EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::registered(true, false, {})), reader); }),
              FileRemoverError::removalRefused(RemovalRefusalReason::notUnregisteredOnGitHub));
    EXPECT_EQ(treeOf(root), before);
    EXPECT_FALSE(fs::exists(trash / "files"));
}

TEST_F(TrashTest, AFailingTrashNeverDeletesTheFolder)
{
    testing::writeFile(trash / "files", "not a folder");
    const auto before = treeOf(root);
    EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
              FileRemoverError::trashFailed());
    EXPECT_EQ(treeOf(root), before);
}

} // namespace
} // namespace corvane
