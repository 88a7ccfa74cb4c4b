#include "safety/CleanupPlanBuilder.h"

#include "InMemoryFileSystem.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Section = CleanupSection;
using Paths = std::vector<std::filesystem::path>;

const std::string root = "/home/u/actions-runner";

// The layout of a runner that ran a few jobs, listed in insertion order.
void usedRunnerFolder(testing::InMemoryFileSystem& fs)
{
    fs.addFile(root + "/.runner")
        .addFolder(root + "/_work/_actions/actions/checkout")
        .addFolder(root + "/_work/_PipelineMapping/owner")
        .addFolder(root + "/_work/_tool/node/18")
        .addFolder(root + "/_work/_tool/Python/3.12")
        .addFolder(root + "/_work/_temp")
        .addFolder(root + "/_work/my-repo/my-repo")
        .addFile(root + "/_diag/Runner_20240103-000000-utc.log")
        .addFile(root + "/_diag/Worker_20240101-000000-utc.log")
        .addFile(root + "/_diag/Runner_20240101-000000-utc.log")
        .addFile(root + "/_diag/Worker_20240102-000000-utc.log")
        .addFile(root + "/_diag/Runner_20240102-000000-utc.log")
        .addFile(root + "/_diag/notes.txt")
        .addFolder(root + "/_diag/pages")
        .addFolder(root + "/bin");
}

Paths under(std::initializer_list<const char*> relative)
{
    Paths items;
    for (const char* item : relative)
        items.push_back(root + "/" + item);
    return items;
}

TEST(CleanupPlanBuilder, PlansTheChosenSectionsInListingOrder)
{
    struct Row {
        const char* name;
        std::set<Section> sections;
        Paths expected;
    };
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
        CleanupPlan plan = CleanupPlanBuilder::build(root, "_work", row.sections, fs);
        EXPECT_EQ(plan, (CleanupPlan{root, "_work", row.expected})) << row.name;
    }
}

TEST(CleanupPlanBuilder, KeepsTheOnlyLogOfEachKind)
{
    testing::InMemoryFileSystem fs;
    fs.addFile(root + "/_diag/Runner_20240101-000000-utc.log").addFile(root + "/_diag/Worker_20240101-000000-utc.log");
    EXPECT_TRUE(CleanupPlanBuilder::build(root, "_work", {Section::oldLogs}, fs).itemsToDelete.empty());
}

TEST(CleanupPlanBuilder, PlansLogsOfNeitherKindAndNeverOtherEntries)
{
    testing::InMemoryFileSystem fs;
    fs.addFile(root + "/_diag/Runner_1.log")
        .addFile(root + "/_diag/setup.log")
        .addFolder(root + "/_diag/blocks.log.d")
        .addFile(root + "/_diag/Runner_2.log.gz");
    EXPECT_EQ(CleanupPlanBuilder::build(root, "_work", {Section::oldLogs}, fs).itemsToDelete, under({"_diag/setup.log"}));
}

TEST(CleanupPlanBuilder, HonoursTheConfiguredWorkFolderName)
{
    testing::InMemoryFileSystem fs;
    fs.addFolder(root + "/_work/old-checkout").addFolder(root + "/w/repo").addFolder(root + "/w/_tool/go");
    auto plan = CleanupPlanBuilder::build(root, "w", {Section::checkouts, Section::toolCache}, fs);
    EXPECT_EQ(plan, (CleanupPlan{root, "w", under({"w/repo", "w/_tool/go"})}));
}

TEST(CleanupPlanBuilder, KeepsTheNewestLogsByTheTimeInTheirNamesAndEveryOtherFormOfTheirNames)
{
    testing::InMemoryFileSystem fs;
    fs.addFile(root + "/_diag/Runner_20240101-000000-utc.log")
        .addFile(root + "/_diag/Runner_20240102-000000-utc.log")
        .addFile(root + "/_diag/Runner_zzz.log")
        .addFile(root + "/_diag/Worker_20240101-000000-utc.log")
        .addFile(root + "/_diag/Worker_20241232-000000-utc.log")
        .addFolder(root + "/_diag/Worker_20990101-000000-utc.log")
        .addFolder(root + "/_diag/old.log/inner");
    EXPECT_EQ(CleanupPlanBuilder::build(root, "_work", {Section::oldLogs}, fs).itemsToDelete,
              under({"_diag/Runner_20240101-000000-utc.log"}));
}

TEST(CleanupPlanBuilder, PlansNothingInAWorkFolderThatIsOneOfTheRunnersOwnEntries)
{
    testing::InMemoryFileSystem fs;
    usedRunnerFolder(fs);
    fs.addFile(root + "/bin/Runner.Listener").addFolder(root + "/externals/node20");
    const std::set<Section> workSections = {Section::checkouts, Section::toolCache, Section::actionsAndTemp};
    for (const char* workFolderName : {"bin", "externals", "_diag", "..", "/home/u/actions-runner/_work", ""})
        EXPECT_TRUE(CleanupPlanBuilder::build(root, workFolderName, workSections, fs).itemsToDelete.empty()) << workFolderName;
}

TEST(CleanupPlanBuilder, UnreadableFoldersContributeNothing)
{
    testing::InMemoryFileSystem fs;
    usedRunnerFolder(fs);
    fs.failReads(root + "/_work/_tool").denyPermission(root + "/_diag");
    auto plan = CleanupPlanBuilder::build(root, "_work", {Section::toolCache, Section::oldLogs, Section::checkouts}, fs);
    EXPECT_EQ(plan.itemsToDelete, under({"_work/my-repo"}));

    testing::InMemoryFileSystem empty;
    EXPECT_TRUE(CleanupPlanBuilder::build("/nowhere", "_work", {Section::checkouts, Section::oldLogs}, empty)
                    .itemsToDelete.empty());
}

TEST(CleanupPlanBuilder, ALinkedCheckoutIsPlannedAsTheLinkNeverItsContents)
{
    testing::InMemoryFileSystem fs;
    fs.addFolder("/elsewhere/big/tree").addLink(root + "/_work/linked", "/elsewhere/big");
    auto plan = CleanupPlanBuilder::build(root, "_work", {Section::checkouts}, fs);
    EXPECT_EQ(plan.itemsToDelete, under({"_work/linked"}));
}

} // namespace
} // namespace corvane
