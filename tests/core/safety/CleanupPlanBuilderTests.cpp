/*
 * Builds cleanup plans from in-memory runner folders and compares them with the expected paths,
 * order included. A plan names entries to delete, chosen by section, and building it is expected
 * to cope with folders that are missing or unreadable by leaving them out. Expected lists are
 * written relative to the runner folder and completed by under, while usedRunnerFolder supplies
 * the layout shared by several tests.
 */
#include "safety/CleanupPlanBuilder.h"

#include "InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Section = CleanupSection;
using Paths = std::vector<std::filesystem::path>;

const std::string runnerRoot = "/home/u/actions-runner";

// The layout of a runner that ran a few jobs, listed in insertion order.
void usedRunnerFolder(testing::InMemoryFileSystem& fs)
{
    // Insertion order decides the order of the expected plans. The two kinds of log are mixed and
    // the newest runner log comes first, so keeping simply the last one listed would fail. The
    // logs to keep are Runner_20240103 and Worker_20240102.
    fs.addFile(runnerRoot + "/.runner")
        .addFolder(runnerRoot + "/_work/_actions/actions/checkout")
        .addFolder(runnerRoot + "/_work/_PipelineMapping/owner")
        .addFolder(runnerRoot + "/_work/_tool/node/18")
        .addFolder(runnerRoot + "/_work/_tool/Python/3.12")
        .addFolder(runnerRoot + "/_work/_temp")
        .addFolder(runnerRoot + "/_work/my-repo/my-repo")
        .addFile(runnerRoot + "/_diag/Runner_20240103-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Worker_20240101-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Runner_20240101-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Worker_20240102-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Runner_20240102-000000-utc.log")
        .addFile(runnerRoot + "/_diag/notes.txt")
        .addFolder(runnerRoot + "/_diag/pages")
        .addFolder(runnerRoot + "/bin");
}

// Keeps the order of its arguments, which matters because comparing vectors compares order as
// well.
Paths under(std::initializer_list<const char*> relative)
{
    Paths items;
    for (const char* item : relative)
        items.push_back(runnerRoot + "/" + item);
    return items;
}

TEST(CleanupPlanBuilder, PlansTheChosenSectionsInListingOrder)
{
    struct Row {
        const char* name;
        std::set<Section> sections;
        Paths expected;
    };
    // Follows the listing, not the order of the sections. The bookkeeping folder is skipped, the
    // empty temp folder adds nothing, and the tool cache gives its direct entries, so "_tool/node"
    // is planned and not "_tool/node/18". Runner_20240102 is included because Runner_20240103 is
    // newer.
    const Paths all = under({"_work/_actions/actions", "_work/_tool/node", "_work/_tool/Python", "_work/my-repo",
                             "_diag/Worker_20240101-000000-utc.log", "_diag/Runner_20240101-000000-utc.log",
                             "_diag/Runner_20240102-000000-utc.log"});
    const std::vector<Row> rows = {
        {"all sections", {Section::checkouts, Section::toolCache, Section::actionsAndTemp, Section::oldLogs}, all},
        {"checkouts only", {Section::checkouts}, under({"_work/my-repo"})},
        {"tool cache only", {Section::toolCache}, under({"_work/_tool/node", "_work/_tool/Python"})},
        {"actions and temp only", {Section::actionsAndTemp}, under({"_work/_actions/actions"})},
        {"old logs only", {Section::oldLogs},
         under({"_diag/Worker_20240101-000000-utc.log", "_diag/Runner_20240101-000000-utc.log",
                "_diag/Runner_20240102-000000-utc.log"})},
        {"nothing chosen", {}, {}},
    };
    testing::InMemoryFileSystem fs;
    usedRunnerFolder(fs);
    for (const Row& row : rows) {
        CleanupPlan plan = CleanupPlanBuilder::build(runnerRoot, "_work", row.sections, fs);
        // Compares the whole plan, so the runner folder and work folder name must be carried over
        // too, even when nothing is chosen.
        EXPECT_EQ(plan, (CleanupPlan{runnerRoot, "_work", row.expected})) << row.name;
    }
}

TEST(CleanupPlanBuilder, KeepsTheOnlyLogOfEachKind)
{
    testing::InMemoryFileSystem fs;
    fs.addFile(runnerRoot + "/_diag/Runner_20240101-000000-utc.log").addFile(runnerRoot + "/_diag/Worker_20240101-000000-utc.log");
    // With one log of each kind, each is the newest of its kind and stays.
    EXPECT_TRUE(CleanupPlanBuilder::build(runnerRoot, "_work", {Section::oldLogs}, fs).itemsToDelete.empty());
}

TEST(CleanupPlanBuilder, PlansLogsOfNeitherKindAndNeverOtherEntries)
{
    testing::InMemoryFileSystem fs;
    // The single setup.log is planned although no other log like it exists, because the newest is
    // kept only among runner and worker logs. Runner_1.log has the prefix but no readable time, so
    // it stays.
    fs.addFile(runnerRoot + "/_diag/Runner_1.log")
        .addFile(runnerRoot + "/_diag/setup.log")
        .addFolder(runnerRoot + "/_diag/blocks.log.d")
        .addFile(runnerRoot + "/_diag/Runner_2.log.gz");
    EXPECT_EQ(CleanupPlanBuilder::build(runnerRoot, "_work", {Section::oldLogs}, fs).itemsToDelete,
              under({"_diag/setup.log"}));
}

TEST(CleanupPlanBuilder, HonoursTheConfiguredWorkFolderName)
{
    testing::InMemoryFileSystem fs;
    fs.addFolder(runnerRoot + "/_work/old-checkout").addFolder(runnerRoot + "/w/repo").addFolder(runnerRoot + "/w/_tool/go");
    auto plan = CleanupPlanBuilder::build(runnerRoot, "w", {Section::checkouts, Section::toolCache}, fs);
    // "w/repo" comes before "w/_tool/go" because it was added first. The checkout under "_work" is
    // ignored, since that is not the configured name here.
    EXPECT_EQ(plan, (CleanupPlan{runnerRoot, "w", under({"w/repo", "w/_tool/go"})}));
}

TEST(CleanupPlanBuilder, KeepsTheNewestLogsByTheTimeInTheirNamesAndEveryOtherFormOfTheirNames)
{
    testing::InMemoryFileSystem fs;
    // Day 32 is no valid date, and the entry dated 2099 is a folder. Neither may count as the
    // newest worker log: if one did, Worker_20240101 would be planned for deletion. Only
    // Runner_20240101 has a newer, well-formed log file of its kind.
    fs.addFile(runnerRoot + "/_diag/Runner_20240101-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Runner_20240102-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Runner_zzz.log")
        .addFile(runnerRoot + "/_diag/Worker_20240101-000000-utc.log")
        .addFile(runnerRoot + "/_diag/Worker_20241232-000000-utc.log")
        .addFolder(runnerRoot + "/_diag/Worker_20990101-000000-utc.log")
        .addFolder(runnerRoot + "/_diag/old.log/inner");
    EXPECT_EQ(CleanupPlanBuilder::build(runnerRoot, "_work", {Section::oldLogs}, fs).itemsToDelete,
              under({"_diag/Runner_20240101-000000-utc.log"}));
}

TEST(CleanupPlanBuilder, PlansNothingInAWorkFolderThatIsOneOfTheRunnersOwnEntries)
{
    testing::InMemoryFileSystem fs;
    usedRunnerFolder(fs);
    fs.addFile(runnerRoot + "/bin/Runner.Listener").addFolder(runnerRoot + "/externals/node20");
    // Old logs are left out on purpose: with "_diag" as the work folder, any planned item could
    // then come only from taking that folder for a work folder.
    const std::set<Section> workSections = {Section::checkouts, Section::toolCache, Section::actionsAndTemp};
    // The name must be that of a plain entry in the runner folder. ".." would lead to its parent,
    // and an absolute path plans nothing even though it points at the real work folder.
    for (const char* workFolderName : {"bin", "externals", "_diag", "..", "/home/u/actions-runner/_work", ""})
        EXPECT_TRUE(CleanupPlanBuilder::build(runnerRoot, workFolderName, workSections,
                                              fs).itemsToDelete.empty()) << workFolderName;
}

TEST(CleanupPlanBuilder, UnreadableFoldersContributeNothing)
{
    testing::InMemoryFileSystem fs;
    usedRunnerFolder(fs);
    // Covers two kinds of failure, a failing read and a denied permission. The checkout is still
    // planned, so one unreadable folder does not stop the others from being listed.
    fs.failReads(runnerRoot + "/_work/_tool").denyPermission(runnerRoot + "/_diag");
    auto plan = CleanupPlanBuilder::build(runnerRoot, "_work", {Section::toolCache, Section::oldLogs,
                                                                Section::checkouts}, fs);
    EXPECT_EQ(plan.itemsToDelete, under({"_work/my-repo"}));

    // A runner folder that does not exist gives an empty plan, not an error.
    testing::InMemoryFileSystem empty;
    EXPECT_TRUE(CleanupPlanBuilder::build("/nowhere", "_work", {Section::checkouts, Section::oldLogs}, empty)
                    .itemsToDelete.empty());
}

TEST(CleanupPlanBuilder, ALinkedCheckoutIsPlannedAsTheLinkNeverItsContents)
{
    testing::InMemoryFileSystem fs;
    // The linked folder has content, so following the link would show up as extra or different
    // paths. Planning the link itself means that deleting the item leaves "/elsewhere/big" alone.
    fs.addFolder("/elsewhere/big/tree").addLink(runnerRoot + "/_work/linked", "/elsewhere/big");
    auto plan = CleanupPlanBuilder::build(runnerRoot, "_work", {Section::checkouts}, fs);
    EXPECT_EQ(plan.itemsToDelete, under({"_work/linked"}));
}

} // namespace
} // namespace corvane
