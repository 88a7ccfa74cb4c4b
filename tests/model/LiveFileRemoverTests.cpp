/*
 * Runs LiveFileRemover against folders on a real disk: deleting single items of a runner folder,
 * moving a runner folder to the Trash, and refusing to do either. A fixture lays out a tree, a
 * test builds a check input for one target, and the remover receives it together with the file
 * system reader its guard consults. The outcome comes back as an optional error, where nullopt
 * means the operation went through. The first two fixtures hand the guard an in-memory description
 * of the folder, while the last reads the same disk that it changes. Tree snapshots taken before
 * and after catch a stray deletion as well as a missing one.
 */
#include "services/LiveFileRemover.h"
#include "services/Trash.h"

#include "filesystem/SystemFileSystemReader.h"
#include "safety/CleanupPlanBuilder.h"

#include "InMemoryFileSystem.h"
#include "RealFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <thread>

namespace corvane {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the named namespace and
// not in the anonymous one below. A failed comparison then shows the error's text.
void PrintTo(const FileRemoverError& error, std::ostream* out) { *out << error.what(); }

namespace {

namespace fs = std::filesystem;
using testing::layOut;
using testing::treeOf;

// Turns a thrown error into a value, so success and failure can both be checked with one
// EXPECT_EQ: nullopt means the operation returned normally. Another exception type is not caught
// here and fails the test through GoogleTest.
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
        // Members are initialised before this body runs, so root already points into the temporary
        // folder.
        layOut(root, {".runner", ".credentials", "_work/_tool/node/18/bin/node", "_work/my-repo/src/main.c",
                      "_diag/Runner_20240101-000000-utc.log", "_diag/Runner_20240102-000000-utc.log"});
        // The guard hears only of the marker file and the two logs. Both logs are needed for the
        // refusal of the newest one. The _work items exist on disk alone, so their approval cannot
        // depend on the reader having seen them.
        reader.addFile((root / ".runner").native())
            .addFile((root / "_diag/Runner_20240101-000000-utc.log").native())
            .addFile((root / "_diag/Runner_20240102-000000-utc.log").native());
    }

    // Builds an input that passes unless the target or serviceStopped gives a reason to refuse.
    // Both identities are read from the same reader at call time, so they agree until a test
    // alters one. The fields are filled by position, so a change to their order in
    // CleanupCheckInput must be followed here.
    CleanupCheckInput inputFor(const fs::path& target, bool serviceStopped = true) const
    {
        return {target, root, "_work", reader.fileIdentity(root), {}, serviceStopped, {reader.fileIdentity(root), {}, true}};
    }

    testing::TemporaryFolder temporary;
    // Initialised from temporary, so it must stay declared after it. The same order means the
    // temporary folder is destroyed last.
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
    // The rest of this input is acceptable. Only the expected identity is taken away, to show that
    // having nothing to compare with counts as a mismatch and not as a pass.
    CleanupCheckInput withoutIdentity = inputFor(root / "_work/my-repo");
    withoutIdentity.expectedIdentity.reset();
    // The first row uses a target that is approved when the service is stopped, so its refusal can
    // only come from the flag. The last row begins with _work but normalises to root/.credentials,
    // which a plain prefix comparison would let through.
    const std::vector<Row> rows = {
        {"service running", inputFor(root / "_work/my-repo", false), CleanupRefusalReason::serviceStillRunning},
        {"newest log", inputFor(root / "_diag/Runner_20240102-000000-utc.log"), CleanupRefusalReason::newestDiagLog},
        {"no identity", withoutIdentity, CleanupRefusalReason::identityMismatch},
        {"the runner folder", inputFor(root), CleanupRefusalReason::outsideAllowedSection},
        {"a secret file", inputFor(root / "_work/../.credentials"), CleanupRefusalReason::outsideAllowedSection},
    };
    // One snapshot serves the whole table: since each row must be refused, the tree has to be
    // unchanged after the last of them too.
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
    // The reader knows as little about _work/gone as about _work/my-repo, so the guard approves
    // both alike. The failure therefore comes from the deletion itself and is deleteFailed, not a
    // refusal.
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
    // The thread starts in the body, when the paths and atomics that run() uses are already
    // initialised. The constructor returns after the first successful swap, when the thread has
    // given up, or after ten seconds, whichever comes first.
    SwapRace(fs::path swapped, fs::path link) : swapped_(std::move(swapped)), link_(std::move(link))
    {
        thread_ = std::thread([this] { run(); });
        // Start deleting only once the swaps are under way (bounded: the thread is already running).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Watching stopped_ as well keeps a thread that ended without a single swap from holding
        // the constructor until the deadline.
        while (swaps_.load() == 0 && !stopped_.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Joining is required, because destroying a joinable std::thread terminates the program. It
    // also means that no swap can happen once the object is gone, so the caller may then inspect
    // and clear the folders.
    ~SwapRace()
    {
        stop_ = true;
        thread_.join();
    }
    // Read while the thread may still be swapping, so the count is a lower bound.
    int swaps() const { return swaps_.load(); }

private:
    void run()
    {
        // Stops by itself once the remover has removed one side of the exchange, or after enough
        // swaps to span a delete; a short pause between swaps lets the delete take its locks.
        while (!stop_.load() && swaps_.load() < maxSwaps) {
            // RENAME_EXCHANGE trades the two names in one step, so neither is ever missing in
            // between, and both must exist. ENOENT therefore means that the remover has taken one
            // side away. Other errors are tried again after the pause and do not count towards
            // maxSwaps.
            if (::renameat2(AT_FDCWD, swapped_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps_;
            else if (errno == ENOENT)
                break;
            // Relaxed order is enough here, since the flag only cuts the pause short and no other
            // data depends on it.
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
    // These match the swapped inner folder. With job/mid replaced by the link, job/mid/deep/1
    // leads to victim/deep/1, whereas with job itself replaced it leads to victim/mid/deep/1 from
    // the list above.
    layOut(victim, {"deep/1", "deep/2"});
    const auto victimTree = treeOf(victim);
    const fs::path job = root / "_work/_temp/job";
    // Lies outside the runner folder but in the same temporary folder, because a rename cannot
    // cross file systems.
    const fs::path link = temporary.path() / "outside-link";
    constexpr int rounds = 1200;
    int swaps = 0;
    // Where a swap lands within a delete is up to the scheduler, so the race is repeated many
    // times to reach different interleavings.
    for (int round = 0; round < rounds; ++round) {
        layOut(job, jobFiles);
        fs::create_directory_symlink(victim, link);
        // Even rounds exchange the planned item itself, odd rounds a folder inside it.
        {
            // The inner block ends the race before the victim is examined: the destructor joins
            // the thread, so nothing moves during the comparison or the cleanup.
            SwapRace race(round % 2 == 0 ? job : job / "mid", link);
            // The result is dropped on purpose. Depending on timing the delete may succeed, fail
            // or be refused, and only the victim's files matter.
            errorOf([&] { remover.deleteCleanupItem(inputFor(job), reader); });
            swaps += race.swaps();
        }
        // Fatal, because later rounds compare with the same snapshot and would only repeat the
        // first loss.
        ASSERT_EQ(treeOf(victim), victimTree) << "round " << round;
        // After an odd number of swaps the link sits under the job's name and the real folder
        // under the link's. remove_all does not follow links, so either arrangement is cleared
        // without touching the victim, and both names are free for the next round.
        fs::remove_all(job);
        fs::remove_all(link);
    }
    // Without a single swap the rounds above would pass while proving nothing.
    EXPECT_GT(swaps, 0);
}

// Moving a runner folder to the Trash, with a Trash of the test's own.
class TrashTest : public LiveFileRemoverTest {
protected:
    // Only the GitHub state varies between the tests. The identities are read from the current
    // reader, so a refusal in this fixture comes from the state and not from a mismatch.
    RemovalCheckInput removalOf(GitHubRunnerState state) const
    {
        return {root, reader.fileIdentity(root), home.path, std::move(state), false, {}, {reader.fileIdentity(root), {}, true}};
    }

    // The runner folder lies directly inside this home, at home/actions-runner, on the same file
    // system as its Trash, so it can be moved there by renaming.
    testing::TemporaryHome home{temporary.path() / "home"};
    // Refers into home, so it must be declared after it.
    const fs::path& trash = home.trash;
};

TEST_F(TrashTest, MovesAnApprovedRunnerFolderToTheTrash)
{
    // Taken before the move, and comparable with the tree at its new place because treeOf lists
    // paths relative to the folder it is given.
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
    // A refusal has to come before the Trash is prepared, so not even its files folder may appear.
    EXPECT_FALSE(fs::exists(trash / "files"));
}

TEST_F(TrashTest, AFailingTrashNeverDeletesOrStraysTheFolder)
{
    struct Row {
        const char* name;
        fs::path dataHome;
        fs::path blocker; // a file where the Trash needs a folder
    };
    // Each blocker puts a plain file at a different depth of the path to be created: Trash/files,
    // the data folder, and Trash itself.
    const std::vector<Row> rows = {
        {"Trash's files folder is a file", home.path / ".local/share", trash / "files"},
        {"the data folder is a file", temporary.path() / "data-file", temporary.path() / "data-file"},
        {"the Trash is a file", temporary.path() / "data", temporary.path() / "data/Trash"},
    };
    const auto before = treeOf(root);
    // An empty working folder exposes a move that ends up at a relative path: the runner folder
    // would turn up here, and the last check would see it.
    const fs::path workingFolder = temporary.path() / "cwd";
    fs::create_directories(workingFolder);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder that holds the new one is removed.
    const fs::path previousWorkingFolder = fs::current_path();
    fs::current_path(workingFolder);
    for (const Row& row : rows) {
        testing::writeFile(row.blocker, "not a folder");
        testing::ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", row.dataHome.native());
        EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
                  FileRemoverError::trashFailed())
            << row.name;
        EXPECT_EQ(treeOf(root), before) << row.name;
        // Cleared so that the next row fails because of its own blocker.
        fs::remove(row.blocker);
    }
    fs::current_path(previousWorkingFolder);
    EXPECT_TRUE(fs::is_empty(workingFolder));
}

// The Trash is reached without following links and only by renaming: a link on the way, or a
// Trash on another file system, leaves the folder where it is and nothing anywhere else.
TEST_F(TrashTest, ALinkOnTheWayToTheTrashOrAnotherFileSystemLeavesTheFolderInPlace)
{
    struct Row {
        const char* name;
        fs::path link;   // made a link to `elsewhere`, if not empty
        fs::path dataHome;
        TrashFailure failure;
    };
    // The links lead here. Anything created or moved through one of them would leave this folder
    // no longer empty.
    const fs::path elsewhere = temporary.path() / "elsewhere";
    // The process id keeps test processes running at the same time apart, since /dev/shm is shared
    // by the machine.
    const fs::path otherDevice = fs::path("/dev/shm") / ("corvane-trash-" + std::to_string(::getpid()));
    std::vector<Row> rows = {
        {"the files folder is a link", trash / "files", home.path / ".local/share", TrashFailure::linkOnTheWay},
        {"the info folder is a link", trash / "info", home.path / ".local/share", TrashFailure::linkOnTheWay},
        {"the Trash is a link", trash, home.path / ".local/share", TrashFailure::linkOnTheWay},
        {"a link on the way to the data folder", home.path / "linked", home.path / "linked/share", TrashFailure::linkOnTheWay},
    };
    struct stat device {}, here {};
    // The row is added only if /dev/shm exists and really is another device than the runner
    // folder. Otherwise a rename would work and the expected failure would not occur.
    if (::stat("/dev/shm", &device) == 0 && ::stat(root.c_str(), &here) == 0 && device.st_dev != here.st_dev)
        rows.push_back({"the Trash on another file system", {}, otherDevice, TrashFailure::otherFileSystem});
    const auto before = treeOf(root);
    for (const Row& row : rows) {
        fs::create_directories(elsewhere);
        // The row for another file system has no link, and its data folder is used as it is.
        if (!row.link.empty()) {
            // Creating a link fails if the name is taken or its parent is missing, so the name is
            // cleared and the parent made first.
            fs::remove_all(row.link);
            fs::create_directories(row.link.parent_path());
            fs::create_directory_symlink(elsewhere, row.link);
        }
        testing::ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", row.dataHome.native());
        // Asked first, as a removal does before it changes anything, and then moving.
        EXPECT_EQ(trashUnusableFor(root), row.failure) << row.name;
        EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
                  FileRemoverError::trashFailed(row.failure))
            << row.name;
        EXPECT_EQ(treeOf(root), before) << row.name;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << row.name;
        // In the third row the Trash is itself the link, and remove_all then removes just the
        // link. The steps here undo a row completely, so that one row's link cannot cause the next
        // row's failure.
        fs::remove_all(trash);
        fs::remove_all(home.path / "linked");
        fs::remove_all(elsewhere);
    }
    fs::remove_all(otherDevice);
}

TEST_F(TrashTest, ANameTakenInTheTrashGetsTheNextFreeOne)
{
    // A name is free only if both its files entry and its info entry are. The plain name is taken
    // in files and the .2 name only in info, so the folder must become actions-runner.3.
    layOut(trash / "files/actions-runner", {"older"});
    testing::writeFile(trash / "info/actions-runner.2.trashinfo", "taken");
    EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
              std::nullopt);
    EXPECT_TRUE(fs::exists(trash / "files/actions-runner/older"));
    EXPECT_TRUE(fs::exists(trash / "files/actions-runner.3/.runner"));
    // The first line is the header that the Trash format prescribes, and the second records where
    // the folder came from, which is what a restore needs.
    std::ifstream info(trash / "info/actions-runner.3.trashinfo");
    std::string header, path;
    std::getline(info, header);
    std::getline(info, path);
    EXPECT_EQ(header, "[Trash Info]");
    EXPECT_EQ(path, "Path=" + root.native());
}

TEST_F(TrashTest, CreatesAMissingDataFolderForTheTrash)
{
    testing::ScopedEnvironment environment;
    // Three levels are missing here, and the Trash must still count as usable although none of
    // them exists yet.
    environment.set("XDG_DATA_HOME", (temporary.path() / "fresh/account/share").native());
    EXPECT_EQ(trashUnusableFor(root), std::nullopt);
    EXPECT_FALSE(fs::exists(temporary.path() / "fresh")); // asking makes nothing
    EXPECT_EQ(errorOf([&] { remover.trashRunnerFolder(removalOf(GitHubRunnerState::unregistered()), reader); }),
              std::nullopt);
    EXPECT_TRUE(fs::exists(temporary.path() / "fresh/account/share/Trash/files/actions-runner/.runner"));
}

// The guards reading the real folders through the live reader, and a whole clean from the plan.
class OnDiskTest : public ::testing::Test {
protected:
    OnDiskTest()
    {
        // Holds entries for each section of a clean next to files that must survive it, such as
        // the configuration, the pipeline mapping and the log pages.
        layOut(root, {".runner", ".credentials", ".env", "config.sh", "bin/Runner.Worker", "externals/node20/bin/node",
                      "_work/_tool/node/18/bin/node", "_work/_tool/go/1.22/go",
                      "_work/_actions/actions/checkout/v4/action.yml", "_work/_temp/job.sh",
                      "_work/_temp/_runner_file_commands/set_env", "_work/_PipelineMapping/owner/repo/Pipeline.json",
                      "_work/repo/repo/src/main.c", "_work/repo/repo/.git/HEAD", "_work/other/file",
                      "_diag/Runner_20240101-000000-utc.log", "_diag/Runner_20240102-000000-utc.log",
                      "_diag/Worker_20240101-000000-utc.log", "_diag/Worker_20240102-000000-utc.log",
                      "_diag/pages/1.log"});
        // Both links point to this folder outside the runner. Its snapshot is the proof that
        // deleting a link, or a folder holding one, never reaches what it points to.
        layOut(victim, {"repo/src/main.c", "precious"});
        fs::create_directory_symlink(victim, root / "_work/linked");
        fs::create_directory_symlink(victim, root / "_work/repo/repo/vendor");
        victimTree = treeOf(victim);
    }

    // The identities come from the real root even when rootURL is another spelling of it, so a
    // test can vary the path without causing an identity mismatch.
    CleanupCheckInput inputFor(const fs::path& target, const fs::path& rootURL) const
    {
        return {target, rootURL, "_work", reader.fileIdentity(root), {}, true, {reader.fileIdentity(root), {}, true}};
    }
    std::optional<FileRemoverError> clean(const fs::path& target, const fs::path& rootURL) const
    {
        return errorOf([&] { remover.deleteCleanupItem(inputFor(target, rootURL), reader); });
    }

    testing::TemporaryFolder temporary;
    fs::path home = temporary.path() / "home";
    fs::path root = home / "Documents/actions-runner";
    fs::path victim = temporary.path() / "victim";
    std::vector<std::string> victimTree;
    // Reads the disk itself, so the guard sees links and replaced folders as they are at the
    // moment of the call.
    SystemFileSystemReader reader;
    LiveFileRemover remover;
};

TEST_F(OnDiskTest, ACleanOfEverySectionKeepsWhatMustStay)
{
    auto plan = CleanupPlanBuilder::build(root, "_work", {CleanupSection::checkouts, CleanupSection::toolCache,
                                                          CleanupSection::actionsAndTemp, CleanupSection::oldLogs},
                                          reader);
    // Three in _work (repo, other and the link named linked), two tools (node and go), one in
    // _actions, two in _temp, and the older Runner and Worker logs make ten. Fatal, because the
    // loop and the tree below rely on this plan.
    ASSERT_EQ(plan.itemsToDelete.size(), 10u);
    for (const auto& item : plan.itemsToDelete)
        EXPECT_EQ(clean(item, root), std::nullopt) << item;
    // The section folders _tool, _actions and _temp stay behind empty, since the plan names their
    // contents and not the folders themselves.
    EXPECT_EQ(treeOf(root), (std::vector<std::string>{
                                ".credentials", ".env", ".runner", "_diag", "_diag/Runner_20240102-000000-utc.log",
                                "_diag/Worker_20240102-000000-utc.log", "_diag/pages", "_diag/pages/1.log", "_work",
                                "_work/_PipelineMapping", "_work/_PipelineMapping/owner", "_work/_PipelineMapping/owner/repo",
                                "_work/_PipelineMapping/owner/repo/Pipeline.json", "_work/_actions", "_work/_temp",
                                "_work/_tool", "bin", "bin/Runner.Worker", "config.sh", "externals", "externals/node20",
                                "externals/node20/bin", "externals/node20/bin/node"}));
    EXPECT_EQ(treeOf(victim), victimTree);
}

TEST_F(OnDiskTest, TheRunnerFolderIsResolvedAndTheTargetIsNot)
{
    fs::create_directory_symlink(home / "Documents", home / "docs");
    // A second spelling of the same runner folder. As rootURL it is resolved to the real path, so
    // a target written through the link no longer lies below it.
    const fs::path linkedRoot = home / "docs/actions-runner";
    struct Row {
        const char* name;
        fs::path target;
        fs::path rootURL;
        std::optional<FileRemoverError> expected;
    };
    // The order matters: the second row needs the vendor link in place, and the third deletes it.
    // A link may be the target itself, but not a step on the way to one.
    const std::vector<Row> rows = {
        {"target through the link", linkedRoot / "_work/other", linkedRoot,
         FileRemoverError::cleanupRefused(CleanupRefusalReason::outsideAllowedSection)},
        {"target below a link inside", root / "_work/repo/repo/vendor/precious", root,
         FileRemoverError::cleanupRefused(CleanupRefusalReason::symlinkInPath)},
        {"a link inside, itself", root / "_work/repo/repo/vendor", linkedRoot, std::nullopt},
        {"target at the resolved path", root / "_work/other", linkedRoot, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(clean(row.target, row.rootURL), row.expected) << row.name;
    // symlink_status looks at the link itself. A plain exists would follow it and say nothing
    // about whether the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "_work/repo/repo/vendor")));
    EXPECT_FALSE(fs::exists(root / "_work/other"));
    EXPECT_EQ(treeOf(victim), victimTree);
}

TEST_F(OnDiskTest, AReplacedRunnerFolderIsRefused)
{
    // Built before the swap, so it carries the identity of the original folder.
    CleanupCheckInput input = inputFor(root / "_work/other", root);
    // Moved and not deleted, so the old folder keeps its identity in use and the new one at the
    // same path cannot be given the same.
    fs::rename(root, home / "moved-away");
    layOut(root, {".runner", "_work/other/file"});
    EXPECT_EQ(errorOf([&] { remover.deleteCleanupItem(input, reader); }),
              FileRemoverError::cleanupRefused(CleanupRefusalReason::identityMismatch));
    EXPECT_TRUE(fs::exists(root / "_work/other/file"));
}

TEST_F(OnDiskTest, ARemovalChecksTheRealPath)
{
    testing::TemporaryHome trashHome(home);
    fs::create_directory_symlink(home / "Documents", home / "docs");
    fs::create_directory_symlink(root, home / "runner-link");
    // Passes the real folder's identity whichever path is given, so a refusal for a linked path
    // comes from the path alone. Unlike a clean, a removal does not accept a runner folder reached
    // through a link.
    auto removal = [&](const fs::path& rootURL, std::vector<ProcessInfoSnapshot> workingInside = {}) {
        RemovalCheckInput input{rootURL, reader.fileIdentity(root), home, GitHubRunnerState::unregistered(), false, {},
                                {reader.fileIdentity(root), std::move(workingInside), true}};
        return errorOf([&] { remover.trashRunnerFolder(input, reader); });
    };
    ProcessInfoSnapshot shell;
    shell.executablePath = "/bin/bash";

    const auto refusedForLink = FileRemoverError::removalRefused(RemovalRefusalReason::symlinkInPath);
    // The first path has the link in a parent folder and the second is a link itself. Both are
    // refused.
    EXPECT_EQ(removal(home / "docs/actions-runner"), refusedForLink);
    EXPECT_EQ(removal(home / "runner-link"), refusedForLink);
    EXPECT_EQ(removal(root, {shell}), FileRemoverError::removalRefused(RemovalRefusalReason::processUsingFolder));
    EXPECT_TRUE(fs::exists(root / ".runner"));

    // Comes last because it moves the folder away. That it succeeds with the real path and no
    // process inside shows that the earlier refusals had no other cause.
    EXPECT_EQ(removal(root), std::nullopt);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(trashHome.trash / "files/actions-runner/.runner"));
    // The moved tree still contains links to the victim, which must not have been followed.
    EXPECT_EQ(treeOf(victim), victimTree);
}

} // namespace
} // namespace corvane
