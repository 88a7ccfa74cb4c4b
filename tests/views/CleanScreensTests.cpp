/*
 * Checks the two confirmation screens for cleaning, one for a single runner and one for all
 * inactive runners, by building each view directly from snapshots of a test machine. The tests
 * click toggles found by object name and compare the totals, summaries and button state that
 * follow. Clicking confirm hands the choice to a callback, which stores it in a local for
 * comparison. Disk figures are round decimal amounts, so that each expected total can be added up
 * by hand from the setup.
 */
#include "RunnerSnapshotBuilder.h"
#include "ViewTestMachine.h"
#include "ViewTestSupport.h"
#include "views/screens/CleanInactiveConfirmView.h"
#include "views/screens/CleanOneRunnerConfirmView.h"
#include "views/widgets/Button.h"
#include "views/widgets/Toggles.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::RunnerSetup;
using testing::ViewTestMachine;
using State = RunnerSetup::State;
using Sections = CleanOneRunnerConfirmView::Sections;

// Adds 2 MB of kept logs to the shared helper's figures. No expected amount includes them: a
// section with nothing else to clean still has to read "0 MB".
DiskUsageBreakdown usage(std::int64_t checkouts, std::int64_t tool, std::int64_t actions, std::int64_t temp, std::int64_t oldLogs)
{
    DiskUsageBreakdown disk = testing::usage(checkouts, tool, actions, temp, oldLogs);
    disk.keptLogsBytes = 2'000'000;
    return disk;
}

class CleanScreensTest : public ::testing::Test {
protected:
    // A real click, so it flips the toggle whichever way it stands: calling it on a ticked entry
    // unticks it. Tests that click show the view first.
    void tick(QWidget& view, const QString& name)
    {
        QTest::mouseClick(testing::child<QAbstractButton>(view, name), Qt::LeftButton);
    }

    ViewTestMachine machine;
};

TEST_F(CleanScreensTest, OneRunnerTotalsTheTickedSectionsAndDisablesCleanWithNone)
{
    RunnerSetup setup{"idle-1"};
    // Checkouts 1.2 GB, tool cache 0.8 GB, and actions with temp 150 + 50 = 200 MB give the 2.2 GB
    // expected below. The 400 MB of old logs stay out until their section is ticked.
    setup.disk = usage(1'200'000'000, 800'000'000, 150'000'000, 50'000'000, 400'000'000);
    const RunnerSnapshot snapshot = machine.addPublished(setup);
    std::optional<Sections> confirmed;
    CleanOneRunnerConfirmView view(snapshot, false, std::nullopt, {}, [&](Sections s) { confirmed = s; });
    view.show();

    EXPECT_EQ(testing::textOf(view, "cleanOne.title"), "Clean idle-1");
    EXPECT_EQ(testing::textOf(view, "cleanOne.titleSubtitle"), "Idle · octo/app");
    EXPECT_EQ(testing::textOf(view, "cleanOne.total"), "2.2 GB");
    EXPECT_EQ(testing::textOf(view, "cleanOne.summary"), "3 of 4 sections · Can't be undone");
    EXPECT_EQ(testing::textOf(view, "cleanOne.section.actionsAndTemp.bytes"), "200 MB");
    EXPECT_EQ(testing::textOf(view, "cleanOne.confirm"), "Clean 2.2 GB");

    // Old logs is the one section that starts unticked, so this click adds its 400 MB: 2.2 + 0.4 =
    // 2.6 GB, and 3 of 4 sections become 4.
    tick(view, "cleanOne.section.oldLogs");
    EXPECT_EQ(testing::textOf(view, "cleanOne.total"), "2.6 GB");
    EXPECT_EQ(testing::textOf(view, "cleanOne.summary"), "4 of 4 sections · Can't be undone");
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, (Sections{CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp,
                                   CleanupSection::oldLogs}));

    // All four sections are ticked by now, so one click on each leaves none.
    for (const char* section : {"checkouts", "toolCache", "actionsAndTemp", "oldLogs"})
        tick(view, QStringLiteral("cleanOne.section.") + section);
    EXPECT_TRUE(view.selectedSections().empty());
    EXPECT_EQ(testing::textOf(view, "cleanOne.total"), "0 MB");
    EXPECT_EQ(testing::textOf(view, "cleanOne.summary"), "0 of 4 sections · Can't be undone");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
}

TEST_F(CleanScreensTest, OneRunnerWithoutMeasurementsShowsZeroEverywhereAndItsFolderWithoutRepository)
{
    RunnerSetup setup{"loose", State::offline};
    // Without a repository the second half of the subtitle reads "loose", where the first test has
    // "octo/app".
    setup.repo = "";
    setup.issue = DiscoveryIssue::needsAccess; // never measured
    RunnerSnapshot snapshot = machine.addPublished(setup);
    CleanOneRunnerConfirmView view(snapshot, false, std::nullopt, {}, {});
    EXPECT_EQ(testing::textOf(view, "cleanOne.titleSubtitle"), "Stopped · loose");
    for (const char* section : {"checkouts", "toolCache", "actionsAndTemp", "oldLogs"})
        EXPECT_EQ(testing::textOf(view, QStringLiteral("cleanOne.section.%1.bytes").arg(section)), "0 MB") << section;
    EXPECT_EQ(testing::textOf(view, "cleanOne.total"), "0 MB");
}

TEST_F(CleanScreensTest, OneRunnerSaysWhyAWorkFolderOfTheRunnersOwnIsNotCleaned)
{
    RunnerSetup setup{"idle-1"};
    RunnerSnapshot snapshot = machine.addPublished(setup);
    {
        // The view built from the unchanged snapshot comes first, to show that the note is absent
        // unless the work folder's name calls for it.
        CleanOneRunnerConfirmView view(snapshot, false, std::nullopt, {}, {});
        EXPECT_EQ(view.findChild<QWidget*>("cleanOne.workFolderNote"), nullptr);
    }
    // Only this local snapshot is changed, after publishing; the view takes the name from the
    // snapshot it is given.
    snapshot.workFolderName = "bin";
    CleanOneRunnerConfirmView view(snapshot, false, std::nullopt, {}, {});
    EXPECT_EQ(testing::textOf(view, "cleanOne.workFolderNote"),
              "Its work folder \"bin\" is one of the runner's own folders or files, so it is not cleaned.");
}

TEST_F(CleanScreensTest, WhileACleanRunsConfirmReadsCleaningAndTheProgressRowShowsTheText)
{
    RunnerSetup setup{"idle-1"};
    // Some checkouts to clean, so that confirm has a reason to be enabled before and after the
    // run.
    setup.disk = usage(500'000'000, 0, 0, 0, 0);
    CleanOneRunnerConfirmView view(machine.addPublished(setup), false, std::nullopt, {}, {});
    // Qt reports a child of a hidden window as not visible, so without this the EXPECT_TRUE on the
    // progress row could not pass.
    view.show();
    auto* progress = view.findChild<ConfirmationWidgets::ProgressRow*>();
    EXPECT_FALSE(progress->isVisible());
    view.setRunning(true);
    EXPECT_FALSE(progress->isVisible()); // nothing to show yet
    view.setProgressText(std::string("Stopping idle-1 (1 of 1)"));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->text().toStdString(), "Stopping idle-1 (1 of 1)");
    EXPECT_EQ(view.confirmButton()->text().toStdString(), "Cleaning");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    // The progress text is not cleared here: ending the run must be enough to hide the row.
    view.setRunning(false);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(view.confirmButton()->isEnabled());
}

// Four runners the screen treats differently: idle, stopped, no longer registered, and started by
// hand. Their work files are 4.0, 0.8, 0.4 and 0.3 GB; only the first two have old logs, 500 and
// 200 MB.
class CleanInactiveTest : public CleanScreensTest {
protected:
    void SetUp() override
    {
        RunnerSetup big{"big"};
        big.disk = usage(3'000'000'000, 1'000'000'000, 0, 0, 500'000'000);
        RunnerSetup stopped{"stopped", State::offline};
        stopped.disk = usage(700'000'000, 0, 100'000'000, 0, 200'000'000);
        RunnerSetup gone{"gone"};
        gone.registeredOnGitHub = false;
        gone.disk = usage(400'000'000, 0, 0, 0, 0);
        RunnerSetup hand{"hand", State::byHand};
        hand.disk = usage(300'000'000, 0, 0, 0, 0);
        for (const RunnerSetup& setup : {big, stopped, gone, hand})
            machine.add(setup);
        machine.publish();
        // Asked for after the publish, so that the list is drawn from the four runners just added.
        runners = machine.viewModel().cleanableInactiveRunners();
    }

    // Object names on this screen end in the runner's id, not its name. The lookup needs a
    // published snapshot, so call it after SetUp has published.
    QString idOf(const std::string& name) const { return QString::fromStdString(machine.snapshot(name).id); }

    std::vector<RunnerSnapshot> runners;
};

TEST_F(CleanInactiveTest, SummariesCountTheTickedRunnersAndTheOldLogsChoice)
{
    std::vector<std::string> confirmedNames;
    std::optional<bool> confirmedLogs;
    CleanInactiveConfirmView view(runners, false, std::nullopt, {}, [&](std::vector<RunnerSnapshot> chosen, bool logs) {
        for (const RunnerSnapshot& runner : chosen)
            confirmedNames.push_back(runner.name);
        confirmedLogs = logs;
    });
    view.show();
    // Everything below counts on all four being offered, so the test stops here if one is left
    // out. The total is then 4.0 + 0.8 + 0.4 = 5.2 GB.
    ASSERT_EQ(runners.size(), 4u);
    // The runner started by hand cannot be paused: its work files stay and are not counted.
    EXPECT_EQ(testing::textOf(view, "cleanInactive.total"), "5.2 GB");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.bytes." + idOf("hand")), "0 MB");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.summary"), "4 runners · work files only, old logs kept · Can't be undone");
    // This amount is what the choice would add, 500 + 200 MB, and it reads the same whether the
    // toggle is off or on.
    EXPECT_EQ(testing::textOf(view, "cleanInactive.oldLogsBytes"), "+700 MB");

    tick(view, "cleanInactive.includeOldLogs");
    // 5.2 GB of work files plus 0.7 GB of old logs. The runner's own figure grows too: big goes
    // from 4.0 to 4.5 GB.
    EXPECT_EQ(testing::textOf(view, "cleanInactive.total"), "5.9 GB");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.bytes." + idOf("big")), "4.5 GB");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.summary"), "4 runners · work files and old logs · Can't be undone");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.oldLogsBytes"), "+700 MB");

    // Leaves only the stopped runner, so the old logs amount falls to its 200 MB and the summary
    // turns to the singular.
    for (const char* name : {"big", "gone", "hand"})
        tick(view, "cleanInactive.runner." + idOf(name));
    EXPECT_EQ(testing::textOf(view, "cleanInactive.summary"), "1 runner · work files and old logs · Can't be undone");
    EXPECT_EQ(testing::textOf(view, "cleanInactive.oldLogsBytes"), "+200 MB");
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirmedNames, std::vector<std::string>{"stopped"});
    EXPECT_EQ(confirmedLogs, true);

    // With no runner left the summary still mentions old logs, since that toggle stays on, but
    // there is nothing to confirm.
    tick(view, "cleanInactive.runner." + idOf("stopped"));
    EXPECT_EQ(testing::textOf(view, "cleanInactive.summary"), "0 runners · work files and old logs · Can't be undone");
    EXPECT_FALSE(view.confirmButton()->isEnabled());
}

TEST_F(CleanInactiveTest, EachRunnerSaysWhatTheCleanDoesToIt)
{
    // The unregistered runner is set up like the idle one otherwise, so its line shows that the
    // lost registration outranks the idle wording.
    const std::pair<const char*, const char*> rows[] = {
        {"big", "Idle · checkouts, tool cache, temp"},
        {"stopped", "Stopped · stays stopped after the clean"},
        {"gone", "Not registered · or Remove it instead"},
        {"hand", "Run by hand · cleaned only while it is off"},
    };
    CleanInactiveConfirmView view(runners, false, std::nullopt, {}, {});
    for (const auto& [name, line] : rows)
        EXPECT_EQ(testing::textOf(view, "cleanInactive.hint." + idOf(name)), line) << name;
    // The lines above are read from a view not yet shown; the clicks below come after showing it.
    // They cover the singular summary with old logs left out, which the previous test does not
    // reach.
    view.show();
    for (const char* name : {"big", "gone", "hand"})
        tick(view, "cleanInactive.runner." + idOf(name));
    EXPECT_EQ(testing::textOf(view, "cleanInactive.summary"), "1 runner · work files only, old logs kept · Can't be undone");
}

} // namespace
} // namespace corvane
