/*
 * Measures a runner folder on the real file system and checks the result against a second, simpler
 * count made from st_blocks. The fixture builds the folder with links, old logs and folders
 * without permissions, and expected() lists by hand which path belongs to which section. The same
 * folder then ties the measurement to the cleanup plan and the guard, which must agree on what a
 * section contains. The last tests cover reading as an unprivileged user and the identity of a
 * folder reached by different paths.
 */
#include "disk/DiskUsageMeasurer.h"
#include "filesystem/RunnerCoreError.h"
#include "filesystem/SystemFileSystemReader.h"
#include "safety/CleanupGuard.h"
#include "safety/CleanupPlanBuilder.h"

#include "TemporaryFolder.h"
#include "UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

std::int64_t ownBlocks(const fs::path& path)
{
    struct stat status {};
    // A failed call is recorded and the function goes on with the zeroed status, so it returns 0
    // and not a random size.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// The oracle: st_blocks × 512 of every file and link below `path` (or of `path` itself when it
// is not a folder), links not followed, skipping the folders in `unreadable`.
std::int64_t blocksBelow(const fs::path& path, const std::set<fs::path>& unreadable)
{
    // symlink_status looks at the link itself, so a link to a folder ends here with its own
    // blocks. For a real folder only the contents are summed; its own blocks are left out.
    if (!fs::is_directory(fs::symlink_status(path)))
        return ownBlocks(path);
    std::int64_t sum = 0;
    // Checked before the folder is opened, because directory_iterator throws on a folder it may
    // not read.
    if (unreadable.count(path))
        return 0;
    for (const auto& entry : fs::directory_iterator(path))
        sum += blocksBelow(entry.path(), unreadable);
    return sum;
}

// Gives the eight sizes in a fixed order. Plain text is needed because one test gets its result
// back from a child process as output; the others use it for readable failures.
std::string text(const DiskUsageBreakdown& b)
{
    std::ostringstream out;
    out << b.checkoutsBytes << ' ' << b.toolCacheBytes << ' ' << b.actionsBytes << ' ' << b.tempBytes << ' ' << b.oldLogsBytes << ' '
        << b.keptLogsBytes << ' ' << b.binariesBytes << ' ' << b.otherBytes;
    return out.str();
}

// A runner folder as the runner leaves it after a few jobs, with links and unreadable folders.
class RealRunnerFolderTest : public ::testing::Test {
protected:
    RealRunnerFolderTest()
    {
        // Lies beside the runner folder and is the target of linked-outside, so following that
        // link would add 100000 bytes to the checkouts.
        folder.writeFile("outside/big.bin", std::string(100000, 'b'));
        // bintray-notes begins like the bin folder but has no dot after it, so it has to end up in
        // other with the rest of these files.
        for (const char* name : {".runner", ".credentials", ".env", "config.sh", "run.sh", "bintray-notes"})
            folder.writeFile("runner/" + std::string(name), std::string(300, 'r'));
        folder.writeFile("runner/bin/Runner.Listener", std::string(3000, 'l'));
        folder.writeFile("runner/bin.2.311.0/Runner.Worker", std::string(5000, 'w'));
        folder.writeFile("runner/externals/node20/bin/node", std::string(9000, 'n'));
        folder.writeFile("runner/_work/_tool/node/18.0.0/x64/bin/node", std::string(20000, 't'));
        folder.writeFile("runner/_work/_actions/actions/checkout/v4/dist/index.js", std::string(7000, 'a'));
        folder.writeFile("runner/_work/_temp/_runner_file_commands/step", std::string(100, 's'));
        folder.writeFile("runner/_work/_PipelineMapping/o/r/PipelineFolder.json", std::string(50, 'p'));
        folder.writeFile("runner/_work/my-repo/my-repo/src/main.c", std::string(5000, 'c'));
        folder.writeFile("runner/_work/my-repo/my-repo/empty");
        // This file is written while its folder is still open; permissions are removed at the end
        // of the constructor.
        folder.writeFile("runner/_work/my-repo/locked/secret", std::string(6000, 'x'));
        folder.makeLink("runner/_work/my-repo/my-repo/tool", "src/main.c");
        folder.makeLink("runner/_work/linked-outside", (folder.path() / "outside").native());
        folder.makeLink("runner/_work/long-link", "../" + std::string(120, 'z')); // a link long enough to take a block
        folder.writeFile("runner/_diag/Runner_20240101-000000-utc.log", std::string(1000, '1'));
        folder.writeFile("runner/_diag/Runner_20240102-000000-utc.log", std::string(2000, '2'));
        folder.writeFile("runner/_diag/Worker_20240102-000000-utc.log", std::string(3000, '3'));
        folder.writeFile("runner/_diag/pages/p.log", std::string(400, '4'));
        folder.writeFile("runner/private/data", std::string(8000, 'd'));
        // Must come last, since nothing more could be written into these two folders by an
        // ordinary user afterwards.
        fs::permissions(at("private"), fs::perms::none);
        fs::permissions(at("_work/my-repo/locked"), fs::perms::none);
    }

    fs::path at(const std::string& relative) const { return root / relative; }

    // Names each section's paths by hand and takes nothing from the measurer, so a mistake in the
    // program's layout cannot repeat itself here. The caller says which folders count as
    // unreadable, because that depends on the user who measures.
    DiskUsageBreakdown expected(const std::set<fs::path>& unreadable) const
    {
        auto below = [&](const std::string& relative) { return blocksBelow(at(relative), unreadable); };
        DiskUsageBreakdown b;
        // The two links are separate entries of the work folder, so they belong to the checkouts,
        // each with its own blocks.
        b.checkoutsBytes = below("_work/my-repo") + below("_work/linked-outside") + below("_work/long-link");
        b.toolCacheBytes = below("_work/_tool");
        b.actionsBytes = below("_work/_actions");
        b.tempBytes = below("_work/_temp");
        b.oldLogsBytes = below("_diag/Runner_20240101-000000-utc.log");
        b.keptLogsBytes = below("_diag/Runner_20240102-000000-utc.log") + below("_diag/Worker_20240102-000000-utc.log") + below("_diag/pages");
        b.binariesBytes = below("bin") + below("bin.2.311.0") + below("externals");
        // _PipelineMapping counts as other despite lying in the work folder. The folder private
        // adds nothing when it is listed as unreadable.
        b.otherBytes = below("_work/_PipelineMapping") + below("private");
        for (const char* name : {".runner", ".credentials", ".env", "config.sh", "run.sh", "bintray-notes"})
            b.otherBytes += below(name);
        return b;
    }

    // Has to be declared before root, which is initialised from its path; members are built in the
    // order of their declaration.
    TemporaryFolder folder;
    fs::path root = folder.path() / "runner";
    SystemFileSystemReader reader;
};

TEST_F(RealRunnerFolderTest, MeasuresTheBlocksOfEachSection)
{
    // Root reads the modeless folders; anyone else finds them unreadable.
    std::set<fs::path> unreadable;
    // Permission bits do not stop root, so under root both folders are measured and the expected
    // sums must include them.
    if (::geteuid() != 0)
        unreadable = {at("private"), at("_work/my-repo/locked")};
    auto breakdown = DiskUsageMeasurer(reader).measure(root, "_work");
    EXPECT_EQ(text(breakdown), text(expected(unreadable)));
    // With the repository subtracted, only the two links are left of the checkouts, so they are
    // compared on their own.
    EXPECT_EQ(breakdown.checkoutsBytes - blocksBelow(at("_work/my-repo"), unreadable),
              ownBlocks(at("_work/linked-outside")) + ownBlocks(at("_work/long-link")))
        << "a link counts its own blocks, never its target's";
    // Makes sure the comparison above is not merely 0 == 0: many file systems keep a short link's
    // target in the inode without a block. The old logs are checked for the same reason.
    EXPECT_GT(ownBlocks(at("_work/long-link")), 0);
    EXPECT_GT(breakdown.oldLogsBytes, 0);
}

// What the measurement counts for a section is what the plan of that section lists, and the guard
// approves every item of the plan: all three read one layout of the runner folder.
TEST_F(RealRunnerFolderTest, ThePlanOfASectionIsWhatTheMeasurementCountsAndWhatTheGuardApproves)
{
    std::set<fs::path> unreadable;
    if (::geteuid() != 0)
        unreadable = {at("private"), at("_work/my-repo/locked")};
    const DiskUsageBreakdown breakdown = DiskUsageMeasurer(reader).measure(root, "_work");
    const FileIdentity identity = reader.fileIdentity(root);
    const std::pair<const char*, CleanupSection> sections[] = {
        {"checkouts", CleanupSection::checkouts},
        {"tool cache", CleanupSection::toolCache},
        {"actions and temp files", CleanupSection::actionsAndTemp},
        {"old logs", CleanupSection::oldLogs},
    };
    for (const auto& [name, section] : sections) {
        // One section at a time, so the bytes of a plan can be set against that section's figure
        // alone.
        const CleanupPlan plan = CleanupPlanBuilder::build(root, "_work", {section}, reader);
        // An empty plan would skip the loop below, and the guard would seem to approve without
        // having been asked.
        EXPECT_FALSE(plan.itemsToDelete.empty()) << name;
        std::int64_t plannedBytes = 0;
        for (const fs::path& item : plan.itemsToDelete) {
            plannedBytes += blocksBelow(item, unreadable);
            // The identity is read once before the loop and used both for the runner folder and
            // for the list of processes inside it, which is empty here.
            const CleanupCheckInput input{item, root, "_work", identity, {}, true, ProcessesInsideFolder{identity, {}, true}};
            EXPECT_TRUE(CleanupGuard::validate(input, reader).isApproved()) << name << ": " << item;
        }
        // Approval alone would not notice an item absent from the plan; the equal sum does. An
        // item listed together with its parent would be counted twice and also fail.
        EXPECT_EQ(plannedBytes, cleanupSectionBytes(breakdown, section)) << name;
    }
}

TEST_F(RealRunnerFolderTest, UnreadableFoldersCountZeroAndAnUnreadableRunnerFolderRaises)
{
    // The measurement runs in a child without privileges, so the two folders are unreadable even
    // when the tests run as root. That is why this test needs no geteuid check. The lambda's
    // string comes back as the child's output.
    auto child = testing::runAsUnprivilegedUser([&] {
        std::string lines = text(DiskUsageMeasurer(reader).measure(root, "_work")) + "\n";
        try {
            // The same unreadable folder that counted 0 inside the runner is now measured as the
            // runner folder itself, and there it must raise.
            DiskUsageMeasurer(reader).measure(at("private"), "_work");
            lines += "measured";
        } catch (const RunnerCoreError& error) {
            lines += error == RunnerCoreError::permissionDenied(at("private").native()) ? "permissionDenied" : "other error";
        }
        return lines;
    });
    // If the child failed, its output is no measurement, so the test stops here and shows that
    // output.
    ASSERT_TRUE(child.exitedCleanly) << child.output;
    EXPECT_EQ(child.output, text(expected({at("private"), at("_work/my-repo/locked")})) + "\npermissionDenied");
}

TEST_F(RealRunnerFolderTest, IdentityNamesTheFolderHoweverItIsReached)
{
    struct stat status {};
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    // A folder's identity is its device and inode number, taken here straight from lstat as the
    // value to compare with.
    FileIdentity identity{static_cast<std::int64_t>(status.st_dev), status.st_ino};
    auto linkToParent = folder.makeLink("parent-link", folder.path().native());
    auto linkToRunner = folder.makeLink("runner-link", root.native());

    EXPECT_EQ(reader.fileIdentity(root), identity);
    // Three ways to the same folder, one with ".." and one through a link in the middle of the
    // path. The system resolves both, so the identity stays the same.
    EXPECT_EQ(reader.fileIdentity(at("_work/..")), identity);
    EXPECT_EQ(reader.fileIdentity(linkToParent / "runner"), identity);
    struct stat linkStatus {};
    ASSERT_EQ(::lstat(linkToRunner.c_str(), &linkStatus), 0);
    // Only a link in the last place is not followed: it answers with its own numbers. A link put
    // where a runner folder is expected therefore does not pass for the folder.
    EXPECT_EQ(reader.fileIdentity(linkToRunner), (FileIdentity{static_cast<std::int64_t>(linkStatus.st_dev), linkStatus.st_ino}));
    EXPECT_NE(reader.fileIdentity(linkToRunner), identity) << "a link's identity is the link's own";
    // The text form is device:inode in decimal, as in "16777220:42".
    EXPECT_EQ(identity.text(), std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino));

    // A folder made anew at the same path while the old one still exists cannot share its number.
    fs::rename(root, folder.path() / "runner.old");
    fs::create_directory(root);
    // The path is unchanged and the identity is not, so a path alone cannot show that a folder is
    // still the one seen before.
    EXPECT_NE(reader.fileIdentity(root), identity);
}

} // namespace
} // namespace corvane
