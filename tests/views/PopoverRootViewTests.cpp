/*
 * Exercises the popover's root view together with its view model: which sections and banners
 * appear, how buttons move between screens, and how a confirmed action runs and ends. A test adds
 * runners to the fixture's machine, publishes them, opens the popover, and then finds widgets by
 * object name to click or read. Clicks change the view model's screen and the root view puts up
 * the matching view, so tests check either end or both. Requests that leave the popover, such as
 * quitting or opening a terminal, are counted in the fixture's shell. After a direct change to the
 * view model, settle() comes before looking for the new widgets.
 */
#include "PopoverFixture.h"
#include "views/AllRunnersListView.h"
#include "views/WelcomeView.h"
#include "views/screens/CleanInactiveConfirmView.h"
#include "views/screens/QuitConfirmView.h"
#include "views/screens/ReinstateConfirmView.h"
#include "views/screens/RemoveConfirmView.h"
#include "views/widgets/Button.h"
#include "views/widgets/TextView.h"
#include "TableCases.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QGuiApplication>

namespace corvane {
namespace {

using testing::RunnerSetup;
using State = RunnerSetup::State;
using Screen = PopoverViewModel::Screen;

class PopoverRootTest : public testing::PopoverFixture {};

// The default gives two CPU samples, enough for the sparkline and for a current value of 60.
RunnerSetup busy(const std::string& name, std::vector<double> cpu = {30, 60})
{
    RunnerSetup setup{name, State::busy};
    setup.cpuPercents = std::move(cpu);
    return setup;
}

RunnerSetup withCache(const std::string& name, std::int64_t checkouts, std::int64_t oldLogs = 0)
{
    RunnerSetup setup{name};
    setup.disk.checkoutsBytes = checkouts;
    setup.disk.oldLogsBytes = oldLogs;
    // Kept logs are set so that wrongly counting them would show: the threshold test expects 100
    // MB, and including these would make it 101 MB.
    setup.disk.keptLogsBytes = 1'000'000;
    return setup;
}

TEST_F(PopoverRootTest, WithoutRunnersOnlyTheEmptyStateAndTheResultBannerShow)
{
    machine.publish();
    // Set before opening, so the banner must appear from existing state and not just in answer to
    // a change.
    vm().showResult("Removed old-runner.", false);
    open();
    EXPECT_TRUE(has("popover.emptyState"));
    EXPECT_EQ(text("popover.resultMessage"), "Removed old-runner.");
    EXPECT_FALSE(has("popover.busySection"));
    EXPECT_FALSE(has("popover.footer"));

    click("popover.addRunnerFolder");
    EXPECT_EQ(shell.addFolder, 1);
    click("popover.resultBannerClose");
    // Closing clears the banner in the view model as well as removing the widget, so a rebuilt
    // view would not bring it back.
    EXPECT_EQ(vm().resultBanner(), std::nullopt);
    EXPECT_FALSE(has("popover.resultBanner"));
    click("popover.emptyQuitButton");
    EXPECT_TRUE(vm().screen().is<Screen::QuitConfirm>());
}

struct BusyCase {
    const char* name;
    std::vector<RunnerSetup> runners;
    const char* title;
    // Font size in pixels: the idle title is smaller, 15, than the one shown while jobs run, 20.
    int titleSize;
    const char* subtitle; // "" when there is none
};
CORVANE_TABLE_CASE_PRINTS(BusyCase, row.name)

class BusySectionCases : public testing::PopoverFixture, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusySectionCases, TitleAndSubtitleFollowTheNumberOfJobs)
{
    for (const RunnerSetup& setup : GetParam().runners)
        machine.add(setup);
    machine.publish();
    open();
    EXPECT_EQ(text("popover.busyTitle"), GetParam().title);
    EXPECT_EQ(find<ui::TextView>("popover.busyTitle")->font().pixelSize(), GetParam().titleSize);
    EXPECT_EQ(has("popover.busySubtitle") ? text("popover.busySubtitle") : std::string(), GetParam().subtitle);
}

// The latest sample of each runner counts, not the average: 40 then 60 shows 60%, and a second
// runner ending on 20 makes it 80%. Memory adds up as well, 350 MB for one runner and 700 MB for
// two.
INSTANTIATE_TEST_SUITE_P(
    Popover, BusySectionCases,
    ::testing::Values(BusyCase{"NoneBusy", {RunnerSetup{"idle-1"}}, "No jobs running", 15, ""},
                      BusyCase{"OneBusy", {busy("busy-1", {40, 60})}, "1 job running", 20, "60% CPU · 350 MB"},
                      BusyCase{"TwoBusy", {busy("busy-1", {40, 60}), busy("busy-2", {10, 20})}, "2 jobs running", 20,
                               "80% CPU · 700 MB"},
                      // No CPU sample yet: an em dash.
                      BusyCase{"NoSampleYet", {busy("busy-1", {})}, "1 job running", 20, "— CPU · 350 MB"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The detail line falls back in order: the job's title, then the repository, then "Running job".
// The three runners each stop at a different step.
TEST_F(PopoverRootTest, ABusyRowNamesTheJobOrTheRepositoryOrARunningJobAndNeverCountsBelowZero)
{
    RunnerSetup titled = busy("titled");
    titled.jobTitle = "CI / build (macos-14)";
    // 3723 seconds is 1:02:03; the row reads 1:02:07 because the clock has moved on 4 seconds by
    // the time it is drawn.
    titled.busyForSeconds = 3723;
    RunnerSetup plain = busy("plain");
    plain.repo = "acme/web";
    RunnerSetup bare = busy("bare");
    bare.repo = "";
    // A negative duration must be held at 0:00 and not shown with a minus sign.
    bare.busyForSeconds = -600; // the clock went back
    // add() returns the runner's id, which ends the object names of that runner's own widgets and
    // so tells the rows apart.
    const std::string titledID = machine.add(titled);
    const std::string plainID = machine.add(plain);
    const std::string bareID = machine.add(bare);
    machine.publish();
    open();
    EXPECT_EQ(text(QString::fromStdString("popover.busyDetail." + titledID)), "CI / build (macos-14)");
    EXPECT_EQ(text(QString::fromStdString("popover.busyDetail." + plainID)), "acme/web");
    EXPECT_EQ(text(QString::fromStdString("popover.busyDetail." + bareID)), "Running job");
    EXPECT_EQ(text(QString::fromStdString("popover.elapsed." + titledID)), "1:02:07"); // 3723 s and two samples
    EXPECT_EQ(text(QString::fromStdString("popover.elapsed." + bareID)), "0:00");
    EXPECT_TRUE(has(QString::fromStdString("popover.sparkline." + titledID)));
}

TEST_F(PopoverRootTest, TheReclaimSectionShowsFromOneHundredMillionBytes)
{
    // One byte below the threshold of 100,000,000, so the section must stay away.
    machine.add(withCache("small", 99'999'999));
    machine.publish();
    open();
    EXPECT_FALSE(has("popover.reclaimSection"));
    EXPECT_FALSE(has("popover.reclaimPlaceholder"));

    // Stale measurements are measured again; while that runs the placeholder stands in.
    machine.clock += std::chrono::seconds(601);
    // The task is kept and not run to its end, so the test can look at the popover while the
    // measurement is pending.
    QCoro::Task<> measuring = vm().measureStaleDiskUsage();
    ASSERT_TRUE(vm().isMeasuringDisk());
    // Brings the widgets up to date with the measurement still under way, the one moment at which
    // the placeholder exists.
    testing::renderNow(*root);
    EXPECT_TRUE(has("popover.reclaimPlaceholder"));
    EXPECT_EQ(find("popover.reclaimPlaceholder")->accessibleName().toStdString(), "Calculating reclaimable cache");
    // Drives the pending measurement to its end; the task is moved from and must not be used
    // afterwards.
    machine.run(std::move(measuring));
    testing::settle();
    EXPECT_FALSE(has("popover.reclaimPlaceholder"));
}

TEST_F(PopoverRootTest, AtTheThresholdTheReclaimSectionTotalsTheInactiveRunners)
{
    machine.add(withCache("exact", 100'000'000));
    machine.publish();
    open();
    // Exactly at the threshold the section appears, and the total, the count and the button all
    // speak of the same single runner.
    EXPECT_EQ(text("popover.reclaimTotal"), "100 MB");
    EXPECT_EQ(text("popover.reclaimCount"), "1 inactive runner");
    EXPECT_EQ(text("popover.reviewAndClean"), "Review and clean 100 MB");
    click("popover.reviewAndClean");
    EXPECT_TRUE(vm().screen().is<Screen::CleanInactiveConfirm>());
    // The view model's screen and the widget on display are checked separately, since a correct
    // screen value does not prove that its view was built.
    EXPECT_NE(qobject_cast<CleanInactiveConfirmView*>(root->currentScreen()), nullptr);
}

TEST_F(PopoverRootTest, AllRunnersFooterAndThePowerButtonNavigateThroughScreen)
{
    machine.add(RunnerSetup{"idle-1"});
    machine.add(busy("busy-1"));
    machine.publish();
    open();
    EXPECT_EQ(text("popover.allRunnersButton"), "All 2 runners ›");
    EXPECT_EQ(text("popover.gitHubFooter"), "GitHub: Connected");
    EXPECT_EQ(find("popover.quitButton")->accessibleName().toStdString(), "Quit Corvane");

    click("popover.allRunnersButton");
    // qobject_cast gives null when another kind of screen is up, so the check against null also
    // tests the type.
    EXPECT_NE(qobject_cast<AllRunnersListView*>(root->currentScreen()), nullptr);
    click("allRunners.backButton");
    EXPECT_TRUE(vm().screen().is<Screen::Popover>());
    click("popover.quitButton");
    // Asserted and not just expected, because the next line uses the pointer.
    ASSERT_NE(qobject_cast<QuitConfirmView*>(root->currentScreen()), nullptr);
    QTest::mouseClick(qobject_cast<QuitConfirmView*>(root->currentScreen())->cancelButton(), Qt::LeftButton);
    testing::settle();
    EXPECT_TRUE(vm().screen().is<Screen::Popover>());
    click("popover.quitButton");
    // Fetches the current screen anew, since the quit screen was left and entered again after the
    // earlier cancel.
    QTest::mouseClick(qobject_cast<QuitConfirmView*>(root->currentScreen())->confirmButton(), Qt::LeftButton);
    // Confirming reaches the shell once; the cancelled visit before it must not have added to the
    // count.
    EXPECT_EQ(shell.quit, 1);
}

TEST_F(PopoverRootTest, OneRunnerCleaningAndServiceActionsComeBackToTheAllRunnersList)
{
    const std::string id = machine.add(withCache("idle-1", 5'000'000));
    machine.publish();
    open();
    // The list is opened through the view model and not by a click, so settle() is needed before
    // its widgets are looked up.
    vm().setScreen(Screen::allRunners());
    testing::settle();
    click(QString::fromStdString("allRunners.clean." + id));
    EXPECT_TRUE(vm().screen().is<Screen::CleanOneRunnerConfirm>());
    click("cleanOne.cancel");
    // Cancelling goes back to the list from which the cleaning was started, not to the main
    // popover.
    EXPECT_TRUE(vm().screen().is<Screen::AllRunners>());

    auto* list = qobject_cast<AllRunnersListView*>(root->currentScreen());
    ASSERT_NE(list, nullptr);
    click(QString::fromStdString("allRunners.actions." + id));
    ASSERT_NE(list->actionsMenu(), nullptr);
    const auto items = list->actionsMenu()->actions();
    // Stops the test before the entries are indexed. An idle runner offers Restart and Stop, with
    // no Start.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text().toStdString(), "Restart");
    EXPECT_EQ(items[1]->text().toStdString(), "Stop");
    items[1]->trigger();
    testing::settle();
    // Compares the whole screen value, so the runner's snapshot and the chosen action must match
    // as well as the kind of screen.
    EXPECT_EQ(vm().screen(), Screen::serviceActionConfirm(machine.snapshot("idle-1"), PopoverViewModel::ServiceAction::stop));
    QTest::mouseClick(static_cast<ConfirmationScreen*>(root->currentScreen())->cancelButton(), Qt::LeftButton);
    testing::settle();
    EXPECT_TRUE(vm().screen().is<Screen::AllRunners>());
}

TEST_F(PopoverRootTest, DroppedRunnersAreCountedInTheBadgeAndOfferReinstateAndRemove)
{
    RunnerSetup gone{"gone-1"};
    gone.registeredOnGitHub = false;
    const std::string id = machine.add(gone);
    machine.publish();
    open();
    EXPECT_EQ(find("popover.unregisteredCount")->accessibleName().toStdString(), "1 runner not registered");
    EXPECT_EQ(text("popover.unregisteredTitle"), "runner not registered on GitHub");
    EXPECT_EQ(text(QString::fromStdString("popover.droppedText." + id)),
              "GitHub dropped it. Jobs for it wait in the queue until it is back.");

    click(QString::fromStdString("popover.remove." + id));
    // The snapshot is part of the comparison: the button must open the confirmation for its own
    // runner.
    EXPECT_EQ(vm().screen(), Screen::removeConfirm(machine.snapshot("gone-1")));
    EXPECT_NE(qobject_cast<RemoveConfirmView*>(root->currentScreen()), nullptr);
    click("remove.cancel");
    click(QString::fromStdString("popover.reinstate." + id));
    auto* reinstate = qobject_cast<ReinstateConfirmView*>(root->currentScreen());
    ASSERT_NE(reinstate, nullptr);
    // The field starts from the text that the view model already holds, not from a default of the
    // screen.
    EXPECT_EQ(reinstate->labelsField()->text().toStdString(), vm().reinstateLabelsText());

    // The field edits the coordinator's text, and follows it.
    QTest::keyClicks(reinstate->labelsField(), ",gpu");
    EXPECT_EQ(vm().reinstateLabelsText(), reinstate->labelsField()->text().toStdString());
    // The other direction: a change made in the view model has to reach the field while the screen
    // is open.
    vm().setReinstateLabelsText("self-hosted,arm64");
    EXPECT_EQ(reinstate->labelsField()->text().toStdString(), "self-hosted,arm64");
}

TEST_F(PopoverRootTest, TheRemovalConfirmationFollowsTheRunnerAsItIsNow)
{
    RunnerSetup gone{"gone-1"};
    gone.registeredOnGitHub = false;
    machine.add(gone);
    machine.publish();
    open();
    // The screen is opened with a snapshot of the idle runner. The later publishes must update
    // what it shows, although this value was taken earlier.
    vm().setScreen(Screen::removeConfirm(machine.snapshot("gone-1")));
    testing::settle();
    auto* screen = qobject_cast<RemoveConfirmView*>(root->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->confirmButton()->isEnabled());

    machine.setState("gone-1", State::busy);
    machine.publish();
    // The same object must still be on display: the screen is updated in place, and the pointer
    // taken above is used again below.
    EXPECT_EQ(root->currentScreen(), screen);
    EXPECT_FALSE(screen->confirmButton()->isEnabled());

    machine.setState("gone-1", State::idle);
    machine.publish();
    EXPECT_TRUE(screen->confirmButton()->isEnabled());
}

TEST_F(PopoverRootTest, ARunnersNameIsAlwaysOneLine)
{
    // Holds a line feed and U+202E, the right-to-left override, which would reverse the text after
    // it. The middle dot is harmless and must come through as it is.
    RunnerSetup forged{"gone-1\nFrees 0 MB \u00b7 nothing will be deleted\u202e"};
    forged.registeredOnGitHub = false;
    machine.add(forged);
    machine.add(busy("busy-1\r\nx"));
    machine.publish();
    // The banner's message contains a runner's name too, so it needs the same escaping as the
    // rows.
    vm().showResult("Could not remove gone-1\nFrees 0 MB.", true);
    open();
    // Gathers the text of each TextView under the root, so a place that forgets to escape is
    // caught without being named here.
    std::vector<std::string> texts;
    for (const ui::TextView* view : root->findChildren<ui::TextView*>())
        texts.push_back(view->text().toStdString());
    for (const std::string& shown : texts) {
        EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\u202e"), std::string::npos) << shown;
    }
    // The escaped forms must really be on display; without this, dropping the names altogether
    // would pass the loop above.
    for (const char* name : {"gone-1\\nFrees 0 MB \u00b7 nothing will be deleted\\u202e", "busy-1\\r\\nx",
                             "Could not remove gone-1\\nFrees 0 MB."})
        EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
}

TEST_F(PopoverRootTest, TwoDroppedRunnersArePluralInBadgeAndTitle)
{
    for (const char* name : {"gone-1", "gone-2"}) {
        RunnerSetup setup{name};
        setup.registeredOnGitHub = false;
        machine.add(setup);
    }
    machine.publish();
    open();
    // The badge and the title are worded separately, so each has to switch to the plural on its
    // own.
    EXPECT_EQ(find("popover.unregisteredCount")->accessibleName().toStdString(), "2 runners not registered");
    EXPECT_EQ(text("popover.unregisteredTitle"), "runners not registered on GitHub");
}

struct BannerCase {
    const char* name;
    // Two points of failure: signIn makes the sign-in check fail, and listing makes the listing of
    // runners fail after it. Each row sets one of them.
    std::optional<GitHubError> signIn;
    std::optional<GitHubError> listing;
    const char* title;
    const char* action; // "" for none
    bool checkAgain;
};
CORVANE_TABLE_CASE_PRINTS(BannerCase, row.name)

class GitHubBannerCases : public testing::PopoverFixture, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(GitHubBannerCases, ShowTheProblemAndItsFix)
{
    const BannerCase& row = GetParam();
    machine.add(RunnerSetup{"idle-1"});
    // Failures must be in place before publish(), so that the published state already contains
    // them.
    if (row.signIn)
        machine.failGitHubSignIn(*row.signIn);
    if (row.listing)
        machine.failGitHubListing(*row.listing);
    machine.publish();
    open();
    EXPECT_EQ(text("popover.gitHubBannerTitle"), row.title);
    EXPECT_EQ(has("popover.gitHubBannerAction") ? text("popover.gitHubBannerAction") : std::string(), row.action);
    EXPECT_EQ(has("popover.checkAgain"), row.checkAgain);
}

// "Check again" belongs to the sign-in problems, which are mended outside the app. The rate limit
// and the lost connection offer "Retry" in its place, and missing admin rights offer no button at
// all.
INSTANTIATE_TEST_SUITE_P(
    Popover, GitHubBannerCases,
    ::testing::Values(BannerCase{"SignedOut", GitHubError::signedOut(), {}, "GitHub account not connected", "Connect in Terminal", true},
                      BannerCase{"NoGh", GitHubError::ghNotInstalled(), {}, "gh CLI is not installed", "Copy brew install gh", true},
                      BannerCase{"NeedsAdmin", {}, GitHubError::needsAdmin("octo/app"), "Needs admin on octo/app", "", false},
                      BannerCase{"RateLimited", {}, GitHubError::rateLimited(), "GitHub API rate limit reached", "Retry", false},
                      BannerCase{"Unreachable", {}, GitHubError::networkError(), "GitHub unreachable", "Retry", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PopoverRootTest, TheSetupActionCopiesTheCommandOpensTheTerminalAndSaysWhatToDo)
{
    machine.add(RunnerSetup{"idle-1"});
    machine.failGitHubSignIn(GitHubError::signedOut());
    machine.publish();
    open();
    click("popover.gitHubBannerAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "gh auth login");
    EXPECT_EQ(shell.terminal, 1);
    // The message tells the user to paste, because the command is put on the clipboard and not run
    // for them.
    EXPECT_EQ(text("popover.resultMessage"), "Copied 'gh auth login'. Paste in Terminal, then click Check again.");

    machine.gitHub->clearCalls();
    // Lifts the failure before "Check again" is clicked, as if the user had signed in meanwhile.
    machine.failGitHubSignIn(std::nullopt);
    click("popover.checkAgain");
    // The check finishes in later turns of the event loop. The loop stops as soon as the status is
    // ok, and after 200 turns at the latest, so a check that does not succeed fails the test below
    // and does not hang it.
    for (int turn = 0; turn < 200 && !vm().gitHubCheckStatus().isOk(); ++turn)
        testing::settle();
    EXPECT_TRUE(vm().gitHubCheckStatus().isOk());
    EXPECT_FALSE(has("popover.gitHubBanner"));
}

TEST_F(PopoverRootTest, TheWelcomeScreenStandsInFrontUntilContinueUnlessInAUITestRun)
{
    settings.completed = false;
    // Passing true marks a UI test run, which skips the welcome screen even though it has not been
    // completed.
    open(true);
    EXPECT_FALSE(root->showsWelcome());

    open();
    ASSERT_TRUE(root->showsWelcome());
    EXPECT_EQ(text("welcome.subtitle"), "Ready to watch your runners");
    // The runner arrives while the welcome screen is already up, so its subtitle has to change in
    // place.
    machine.add(RunnerSetup{"idle-1"});
    machine.publish();
    testing::settle();
    EXPECT_EQ(text("welcome.subtitle"), "Found 1 runner on this Mac");

    click("welcome.continue");
    // Completion is written to the settings, which is what keeps the screen away when the popover
    // is opened again below.
    EXPECT_TRUE(settings.completed);
    EXPECT_FALSE(root->showsWelcome());
    EXPECT_TRUE(has("popover.busySection"));
    open();
    EXPECT_FALSE(root->showsWelcome());
}

TEST_F(PopoverRootTest, ConfirmingStartsTheOperationAndTheCoordinatorLeavesTheScreenWhenItEnds)
{
    // The runner is offline, so starting it needs no acknowledgement and the confirm button can be
    // clicked at once.
    machine.add(RunnerSetup{"stopped-1", State::offline});
    machine.publish();
    open();
    vm().setScreen(Screen::serviceActionConfirm(machine.snapshot("stopped-1"), PopoverViewModel::ServiceAction::start));
    testing::settle();
    auto* screen = qobject_cast<ConfirmationScreen*>(root->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->confirmButton()->text().toStdString(), "Start");
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    // Lets the started operation run to its end. The test sets no screen afterwards: returning to
    // the popover and showing the result are the view model's work.
    finishAction();
    EXPECT_TRUE(vm().screen().is<Screen::Popover>());
    EXPECT_TRUE(vm().resultBanner().has_value());
    EXPECT_TRUE(has("popover.resultBanner"));
}

TEST_F(PopoverRootTest, ARunningCleanKeepsItsScreenWithTheProgressRowAndADisabledConfirm)
{
    machine.add(withCache("idle-1", 300'000'000));
    machine.publish();
    open();
    click("popover.reviewAndClean");
    // Must be closed before the click; otherwise the clean could finish before its running state
    // is looked at.
    machine.sleeps->close(); // the clean waits for the runner to stop
    click("cleanInactive.confirm");
    // Makes sure that the operation is really under way; the progress text read below is an
    // optional that is dereferenced.
    ASSERT_TRUE(vm().actionInProgress());
    auto* screen = qobject_cast<CleanInactiveConfirmView*>(root->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->confirmButton()->text().toStdString(), "Cleaning");
    EXPECT_FALSE(screen->confirmButton()->isEnabled());
    // Found by type and not by object name, so the search relies on a single progress row under
    // the root.
    auto* progress = root->findChild<ConfirmParts::ProgressRow*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->text().toStdString(), *vm().cleanProgressText());

    // Releases the waiting clean, so that finishAction() can see it through.
    machine.sleeps->open();
    finishAction();
    EXPECT_TRUE(vm().screen().is<Screen::Popover>());
}

} // namespace
} // namespace corvane
