/*
 * Runs the tree deletion on real folders and checks both what is gone and what must still be
 * there. The fixture lays out a "victim" folder outside the item and records its contents, so
 * tests that lead links or mounts there can show that it was left alone. Freed bytes are compared
 * with block counts taken before the deletion. Mounts are made in a child process with its own
 * mount namespace, which reports back through its exit status.
 */
#include "services/NoFollowTreeDelete.h"

#include "RealFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::layOut;
using testing::treeOf;

const std::vector<std::string> victimFiles = {"keep.txt", "sub/deep/keep.bin", ".hidden"};

class NoFollowTreeDelete : public ::testing::Test {
protected:
    NoFollowTreeDelete()
    {
        layOut(victim, victimFiles);
        victimTree = treeOf(victim);
    }

    // Declared first because the two paths after it are built from it, and all of them must exist
    // before the constructor lays out the victim. `item` is only a path here; each test creates as
    // much of it as it needs.
    testing::TemporaryFolder temporary;
    fs::path item = temporary.path() / "runner/_work/my-repo";
    fs::path victim = temporary.path() / "victim";
    std::vector<std::string> victimTree;
};

TEST_F(NoFollowTreeDelete, DeletesAWholeTreeAndNothingBesideIt)
{
    layOut(item, {"README.md", ".git/objects/ab/cdef", ".git/HEAD", "src/a/b/c/d/e/f.c", "empty/", "node_modules/x/"});
    layOut(item.parent_path(), {"other-repo/file"});
    // Removing a name needs write permission on the folder, not on the file, so a read-only file
    // must go too. Opening the pipe added next could block for lack of a writer.
    fs::permissions(item / "README.md", fs::perms::owner_read);
    ::mkfifo((item / "pipe").c_str(), 0600);

    EXPECT_TRUE(deleteTreeWithoutFollowingLinks(item).complete);
    // symlink_status looks at the name itself; a plain exists() would follow a link and report a
    // dangling one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
    EXPECT_EQ(treeOf(item.parent_path()), (std::vector<std::string>{"other-repo", "other-repo/file"}));
}

TEST_F(NoFollowTreeDelete, RemovesEveryLinkInsideAsALink)
{
    layOut(item, {"src/main.c"});
    fs::create_directory_symlink(victim, item / "to-victim");
    fs::create_directory_symlink(victim, item / "src/deep-to-victim");
    fs::create_symlink(victim / "keep.txt", item / "to-file");
    // Seen from item/src this climbs over the item and "_work" to "runner", so following it would
    // lead out of the item and back into it.
    fs::create_symlink("../../..", item / "src/up");
    fs::create_symlink(item / "gone", item / "dangling");

    EXPECT_TRUE(deleteTreeWithoutFollowingLinks(item).complete);
    EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
    EXPECT_EQ(treeOf(victim), victimTree);
}

TEST_F(NoFollowTreeDelete, AnItemThatIsALinkOrAFileGoesAsItself)
{
    fs::create_directories(item.parent_path());
    fs::create_directory_symlink(victim, item);
    EXPECT_TRUE(deleteTreeWithoutFollowingLinks(item).complete);
    EXPECT_FALSE(fs::exists(fs::symlink_status(item)));

    // Uses the same path again, now for a regular file, and so relies on the link being gone.
    testing::writeFile(item);
    EXPECT_TRUE(deleteTreeWithoutFollowingLinks(item).complete);
    EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
    EXPECT_EQ(treeOf(victim), victimTree);
}

TEST_F(NoFollowTreeDelete, NeverPassesALinkOnTheWayToTheItem)
{
    // With "_work" linked to the victim, the item's path resolves to victim/my-repo. The folder
    // exists, so only a refusal to pass the link keeps its file.
    layOut(victim, {"my-repo/precious"});
    fs::create_directories(item.parent_path().parent_path());
    fs::create_directory_symlink(victim, item.parent_path()); // "_work" leads outside

    EXPECT_FALSE(deleteTreeWithoutFollowingLinks(item).complete);
    EXPECT_TRUE(fs::exists(victim / "my-repo/precious"));
}

TEST_F(NoFollowTreeDelete, AMissingItemFails)
{
    fs::create_directories(item.parent_path());
    // Nothing to delete is a failure, not a success, whether the last name or a folder on the way
    // is missing.
    EXPECT_FALSE(deleteTreeWithoutFollowingLinks(item).complete);
    EXPECT_FALSE(deleteTreeWithoutFollowingLinks(temporary.path() / "no/such/folder/item").complete);
}

// lstat measures a link itself, not its target. st_blocks counts units of 512 bytes whatever the
// file system's block size; a missing path gives 0.
std::int64_t allocated(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_blocks) * 512 : 0;
}

TEST_F(NoFollowTreeDelete, CountsAFilesBlocksOnlyWhenItsLastNameGoes)
{
    const std::string content(65536, 'x');
    testing::writeFile(item / "own.bin", content);
    testing::writeFile(item / "sub/named-twice-inside.bin", content);
    fs::create_hard_link(item / "sub/named-twice-inside.bin", item / "second-name.bin");
    testing::writeFile(victim / "shared.bin", content);
    fs::create_hard_link(victim / "shared.bin", item / "shared-with-outside.bin");
    fs::create_directory_symlink(victim, item / "link");
    // The file named twice inside counts once, and the one shared with the victim not at all. If
    // each file takes exactly 65536 bytes, this is 131072 plus the link's own blocks. Folders are
    // not counted.
    const std::int64_t expected = allocated(item / "own.bin") + allocated(item / "second-name.bin") + allocated(item / "link");
    // With no blocks of its own, a shared file counted by mistake would not change the sum.
    ASSERT_GT(allocated(victim / "shared.bin"), 0);

    const TreeDeleteResult result = deleteTreeWithoutFollowingLinks(item);

    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.freedBytes, expected);
    EXPECT_TRUE(fs::exists(victim / "shared.bin"));
}

// Without this an unprivileged user's new namespace maps nobody, and a tmpfs mounted there is
// not writable.
bool becomeRootOfNamespace(uid_t uid, gid_t gid)
{
    auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text << std::flush; // the kernel answers the write itself, so flush before asking
        return bool(out);
    };
    // The kernel refuses an unprivileged gid_map until setgroups is denied. A line such as "0 1000
    // 1" maps id 0 inside to id 1000 outside, for one id.
    return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs `body` in a child process with a mount namespace of its own, so mounts made there vanish
// with it; the child's exit status is the body's result (0: as expected).
int inOwnMountNamespace(const std::function<int()>& body)
{
    pid_t child = ::fork();
    if (child == 0) {
        bool root = ::geteuid() == 0;
        // Both ids are read before unshare(), since in a new user namespace without a map they
        // would show as the overflow id.
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        // Only a user other than root needs the user namespace, which grants the right to mount.
        // Making all mounts private keeps new ones from spreading to the parent's namespace.
        // Status 77 means the setup was not possible.
        if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0 || (!root && !becomeRootOfNamespace(uid, gid)) ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 128 stands for a child ended by a signal and matches none of the statuses the body returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(NoFollowTreeDelete, LeavesOtherFileSystemsAndMountsAloneAndFails)
{
    struct Row {
        const char* name;
        bool bindVictim; // a bind mount of a folder outside, else a file system of its own
    };
    for (const Row& row : {Row{"tmpfs left mounted by a job", false}, Row{"bind mount of a folder outside", true}}) {
        layOut(item, {"a.txt", "b/c.txt", "mnt/"});
        int result = inOwnMountNamespace([&] {
            bool mounted = row.bindVictim ? ::mount(victim.c_str(), (item / "mnt").c_str(), nullptr, MS_BIND, nullptr) == 0
                                          : ::mount("none", (item / "mnt").c_str(), "tmpfs", 0, nullptr) == 0;
            if (!mounted)
                return 77;
            layOut(item / "mnt", {"on-the-mount"});
            // Measured while the files still exist; the file on the mount is left out because it
            // must stay.
            const std::int64_t deletable = allocated(item / "a.txt") + allocated(item / "b/c.txt");
            const TreeDeleteResult deletion = deleteTreeWithoutFollowingLinks(item);
            if (deletion.complete)
                return 1; // leaving a mount alone must count as a failure
            if (deletion.freedBytes != deletable)
                return 3; // what went counts as freed all the same
            if (!fs::exists(item / "mnt/on-the-mount") || fs::exists(item / "a.txt") || fs::exists(item / "b"))
                return 2;
            return 0;
        });
        if (result == 77)
            GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(result, 0) << row.name;
        // Here in the parent the mount does not exist, so "mnt" is seen as the empty folder that
        // was left, and remove_all cannot reach the victim through it.
        EXPECT_EQ(treeOf(item), (std::vector<std::string>{"mnt"})) << row.name;
        fs::remove_all(item);
    }
    std::vector<std::string> expectedVictim = victimTree;
    expectedVictim.push_back("on-the-mount"); // written through the bind mount
    std::sort(expectedVictim.begin(), expectedVictim.end());
    EXPECT_EQ(treeOf(victim), expectedVictim);
}

} // namespace
} // namespace corvane
