/*
 * Drives the application's add-folder flow on a simulated machine, from the request to the stored
 * setting and the runners shown. The chooser's answer is set in harness.record before the flow
 * begins, and the results are read back from the settings store and the view model. Because the
 * chooser is called from the event loop, a test that goes through it waits for chooserCalls to
 * reach 1 before it checks anything. The last test hands over a folder directly and needs no wait.
 */
#include "AppHarness.h"

#include "model/PopoverViewModel.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

struct AddFolderCase {
    const char* name;
    std::vector<std::string> storedBefore;
    std::optional<std::string> chosen; // none: the user cancels
    std::vector<std::string> storedAfter;
    std::vector<std::string> shownRunners;
};

TEST(AddFolderFlowTests, StoresTheChosenFolderAndShowsItAtOnce)
{
    const std::string alpha = appHome + "/runners/alpha";
    const std::string empty = appHome + "/runners/empty";
    // In the second row the path resolves to the folder already stored, so the list must keep one
    // entry in its original spelling.
    const AddFolderCase cases[] = {
        {"a new folder", {}, alpha, {alpha}, {"alpha"}},
        {"the same folder written another way", {alpha}, alpha + "/../alpha/.", {alpha}, {"alpha"}},
        {"cancelled", {}, std::nullopt, {}, {}},
        {"a folder without .runner shows with its issue", {}, empty, {empty}, {"empty"}},
    };
    for (const AddFolderCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new harness for each row, so folders stored by one case cannot satisfy the next.
        AppHarness harness;
        harness.addRunnerFolder("alpha");
        harness.files->addFolder(empty);
        for (const std::string& folder : row.storedBefore)
            harness.settings->addUserAddedRoot(folder);
        harness.record->chosenFolder = row.chosen;
        // A UI-test run: nothing refreshes on its own, so whatever shows came from the flow.
        CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});

        app.addRunnerFolder();
        ASSERT_TRUE(QTest::qWaitFor([&harness] { return harness.record->chooserCalls == 1; }, waitLimitMs));

        // Read without another wait: the folder must be stored and its runner shown by the time
        // the chooser's call has been noticed.
        std::vector<std::string> stored;
        for (const auto& folder : harness.settings->userAddedRootURLs())
            stored.push_back(folder.string());
        EXPECT_EQ(stored, row.storedAfter);
        EXPECT_EQ(harness.runnerNames(), row.shownRunners);
        // Disk usage must be present exactly when there is no issue: "alpha" is measured, while
        // "empty" has an issue and no figure. A cancelled choice leaves nothing to loop over.
        for (const RunnerSnapshot& runner : app.viewModel().runners())
            EXPECT_EQ(runner.diskUsage.has_value(), !runner.issue.has_value()) << runner.name;
    }
}

TEST(AddFolderFlowTests, ThePopupClosesBeforeTheChooserOpens)
{
    AppHarness harness;
    harness.addRunnerFolder("alpha");
    harness.record->chosenFolder = appHome + "/runners/alpha";
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    app.showMenuBarItem(
        StatusItem::Presentation::tray, [](const MenuBarStatus&) { return StatusItem::Label{QIcon(QPixmap(16, 16)), "Corvane"}; },
        [](QWidget* parent) { return new QLabel(QStringLiteral("content"), parent); });
    app.statusItem()->openPopover();
    ASSERT_NE(app.statusItem()->popover(), nullptr);

    app.addRunnerFolder();
    // Checked before the event loop runs again: the popup is already gone, while the chooser is
    // still to be called.
    EXPECT_EQ(app.statusItem()->popover(), nullptr);
    EXPECT_EQ(harness.record->chooserCalls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&harness] { return harness.record->chooserCalls == 1; }, waitLimitMs));
    EXPECT_EQ(harness.runnerNames(), std::vector<std::string>{"alpha"});
}

TEST(AddFolderFlowTests, AddingTheChosenFolderDirectlyRebuildsWithDiskUsage)
{
    AppHarness harness;
    const std::string root = harness.addRunnerFolder("alpha");
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    app.addChosenRunnerFolder(root);
    ASSERT_EQ(harness.runnerNames(), std::vector<std::string>{"alpha"});
    const RunnerSnapshot& runner = app.viewModel().runners().front();
    ASSERT_TRUE(runner.diskUsage.has_value());
    // The size of the one file addRunnerFolder puts under "_work/app/app"; the 4096 bytes of
    // ".runner" are not part of it.
    EXPECT_EQ(runner.diskUsage->checkoutsBytes, 8192);
    EXPECT_EQ(app.viewModel().now(), harness.clock->now);
}

} // namespace
} // namespace corvane::testing
