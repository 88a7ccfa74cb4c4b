/*
 * Compares the text of the confirmation screens with what a user should read before a clean, a
 * service action, a removal or a reinstatement. Each screen function turns a runner snapshot and
 * the choices made into one string, so the tests build snapshots by hand and need no machine. They
 * start from the same idle runner and change a single trait, such as its repository, state or
 * measured disk usage, to show which lines depend on it. The expected sizes are sums of that
 * runner's figures.
 */
#include "ConfirmationScreens.h"
#include "SnapshotBuilder.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

using test::managedRunner;

RunnerSnapshot webIdle()
{
    // The second argument is the id by which the inactive screen's selection refers to a runner.
    RunnerSnapshot runner = managedRunner("web-idle", "1:1");
    // The screens show these as 300 MB of checkouts, 520 MB of tool cache, 60 + 30 = 90 MB of
    // actions and temp files, and 60 MB of old logs. The last 400 MB belongs to no section and
    // counts only in the whole folder's size. Changing a figure changes the totals expected
    // throughout these tests.
    runner.diskUsage = test::usage(300'000'000, 520'000'000, 60'000'000, 30'000'000, 60'000'000, 400'000'000);
    return runner;
}

// Leaves out old logs, the one section whose line says "Gone for good" instead of how it comes
// back.
const std::set<CleanupSection> defaultSections = {CleanupSection::checkouts, CleanupSection::toolCache,
                                                  CleanupSection::actionsAndTemp};

TEST(ConfirmationScreensTest, OneRunnerScreenShowsEachSectionAndWhatTheTickedOnesFree)
{
    // Only ticked sections count towards the total: 300 + 520 + 90 = 910 MB. Old logs are listed
    // with their 60 MB but not added.
    EXPECT_EQ(cleanOneRunnerScreen(webIdle(), defaultSections),
              "Clean web-idle\n"
              "Idle · octo-org/build-tools\n"
              "Frees 910 MB\n"
              "3 of 4 sections · Can't be undone\n"
              "  [x] Checkouts               Comes back: the next job checks out again  300 MB\n"
              "  [x] Tool cache              Comes back: setup actions download again   520 MB\n"
              "  [x] Actions and temp files  Comes back at the next job                 90 MB\n"
              "  [ ] Old logs                Gone for good: past jobs' runner logs      60 MB\n"
              "So no job starts mid-clean, the runner\n"
              "  1 pauses (GitHub sees it offline)\n"
              "  2 is cleaned, item by item\n"
              "  3 starts again, and we check it is back\n");
}

TEST(ConfirmationScreensTest, OneRunnerScreenSaysWhyAWorkFolderIsNotCleaned)
{
    RunnerSnapshot runner = webIdle();
    // The expected text spans the last section's line and the start of the steps, which pins the
    // note's place between them.
    runner.workFolderName = "bin";
    EXPECT_NE(cleanOneRunnerScreen(runner, defaultSections)
                  .find("  [ ] Old logs                Gone for good: past jobs' runner logs      60 MB\n"
                        "  Its work folder \"bin\" is one of the runner's own folders or files, so it is not cleaned.\n"
                        "So no job starts"),
              std::string::npos);
    // The line break in the name must appear as a backslash and an "n", so that a folder name
    // cannot add a line of its own to the screen.
    runner.workFolderName = "../\nelsewhere";
    EXPECT_NE(cleanOneRunnerScreen(runner, defaultSections)
                  .find("  Its work folder \"../\\nelsewhere\" is not a folder name inside the runner folder, so it is "
                        "not cleaned.\n"),
              std::string::npos);
}

TEST(ConfirmationScreensTest, OneRunnerScreenHeaderAndTotalsFollowTheChoice)
{
    // Two flags take data away from the idle runner: without "measured" it has no disk usage,
    // without "repo" no repository.
    struct Row {
        const char* name;
        bool measured;
        bool repo;
        LocalRunnerState state;
        std::set<CleanupSection> sections;
        const char* header;
    };
    // All four sections give 910 + 60 = 970 MB. Without a repository the second line falls back to
    // the runner's name. Without a measurement the total reads 0 MB, yet the sections chosen are
    // still counted, 3 of 4.
    const Row rows[] = {
        {"all four", true, true, LocalRunnerState::idle(),
         {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp, CleanupSection::oldLogs},
         "Clean web-idle\nIdle · octo-org/build-tools\nFrees 970 MB\n4 of 4 sections · Can't be undone\n"},
        {"none", true, false, LocalRunnerState::offline(), {},
         "Clean web-idle\nStopped · web-idle\nFrees 0 MB\n0 of 4 sections · Can't be undone\n"},
        {"unmeasured", false, true, LocalRunnerState::busy(test::testNow()), defaultSections,
         "Clean web-idle\nBusy · octo-org/build-tools\nFrees 0 MB\n3 of 4 sections · Can't be undone\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = webIdle();
        runner.localState = row.state;
        if (!row.measured)
            runner.diskUsage.reset();
        if (!row.repo)
            runner.repoSlug.reset();
        const std::string screen = cleanOneRunnerScreen(runner, row.sections);
        // Only the first lines are compared, cut to the length of the expected header, because the
        // section lines below are covered by the test of the full screen.
        EXPECT_EQ(screen.substr(0, std::string(row.header).size()), row.header);
    }
}

TEST(ConfirmationScreensTest, InactiveScreenListsEveryRunnerAndTicksTheSelected)
{
    RunnerSnapshot dropped = managedRunner("dropped", "1:2");
    dropped.isRegisteredOnGitHub = false;
    // 10 MB of checkouts and 5 MB of old logs, the 15 MB of its row.
    dropped.diskUsage = test::usage(10'000'000, 0, 0, 0, 5'000'000);
    RunnerSnapshot hand = managedRunner("hand", "1:3");
    hand.startedByHand = true;
    RunnerSnapshot stopped = managedRunner("stopped", "1:4");
    stopped.localState = LocalRunnerState::offline();
    // Old logs are included, so the ticked runners free 970 + 15 + 0 = 985 MB, of which 60 + 5 =
    // 65 MB is the old logs' share. "hand" is not selected but keeps its row, with the reason it
    // is left alone.
    EXPECT_EQ(cleanInactiveScreen({webIdle(), dropped, hand, stopped}, {"1:1", "1:2", "1:4"}, true),
              "Clean inactive runners\n"
              "Runners that are busy are never cleaned\n"
              "Frees 985 MB\n"
              "3 runners · work files and old logs · Can't be undone\n"
              "  [x] web-idle  Idle · checkouts, tool cache, temp          970 MB\n"
              "  [x] dropped   Not registered · or Remove it instead       15 MB\n"
              "  [ ] hand      Run by hand · cleaned only while it is off  0 MB\n"
              "  [x] stopped   Stopped · stays stopped after the clean     0 MB\n"
              "[x] Also delete old runner logs  +65 MB\n"
              "Each runner pauses while it is cleaned, then starts again. Checkouts, tools and actions come back at "
              "the next job.\n");
}

TEST(ConfirmationScreensTest, InactiveSummaryIsSingularForOneRunnerAndKeepsOldLogsFigure)
{
    // With old logs kept the total drops from 970 to 910 MB, while their line still tells what
    // ticking it would add, 60 MB.
    const std::string screen = cleanInactiveScreen({webIdle()}, {"1:1"}, false);
    EXPECT_NE(screen.find("Frees 910 MB\n1 runner · work files only, old logs kept · Can't be undone\n"),
              std::string::npos);
    EXPECT_NE(screen.find("[ ] Also delete old runner logs  +60 MB\n"), std::string::npos);
    // An empty selection is a valid screen, and zero takes the plural.
    EXPECT_NE(cleanInactiveScreen({webIdle()}, {}, false).find("Frees 0 MB\n0 runners · "), std::string::npos);
}

TEST(ConfirmationScreensTest, ServiceScreenWarnsOfTheBusyJobOnlyWhenAsked)
{
    struct Row {
        const char* action;
        bool warns;
        bool acknowledged;
        const char* screen;
    };
    // The runner is idle in every row, so the warning follows the flag the caller passes and not
    // the snapshot's state. The acknowledgement line appears only together with the warning.
    const Row rows[] = {
        {"Stop", true, false,
         "Stop web-idle\nocto-org/build-tools\nThis runner is currently running a job. Stopping it now will fail the "
         "running job.\n[ ] I understand the running job will fail\n"},
        {"Restart", true, true,
         "Restart web-idle\nocto-org/build-tools\nThis runner is currently running a job. Restarting it now will fail "
         "the running job.\n[x] I understand the running job will fail\n"},
        {"Start", false, false, "Start web-idle\nocto-org/build-tools\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        EXPECT_EQ(serviceActionScreen(webIdle(), row.action, row.warns, row.acknowledged), row.screen);
    }
    RunnerSnapshot noRepo = webIdle();
    noRepo.repoSlug.reset();
    // Without a repository this screen shows the runner's folder, where the clean screen shows its
    // name.
    EXPECT_EQ(serviceActionScreen(noRepo, "Stop", false, false), "Stop web-idle\n/home/ci/actions-runners/web-idle\n");
}

TEST(ConfirmationScreensTest, RemoveScreenShowsTheWholeFolderSize)
{
    // The whole folder goes, so every figure counts, including the 400 MB outside the sections:
    // 300 + 520 + 60 + 30 + 60 + 400 = 1370 MB, shown as 1.4 GB.
    EXPECT_EQ(removeScreen(webIdle()),
              "Remove web-idle from this Mac\n"
              "GitHub already dropped this runner. Nothing changes on GitHub.\n"
              "Moves to the Trash\n"
              "  1.4 GB\n"
              "  /home/ci/actions-runners/web-idle\n"
              "  The whole runner folder: its program, settings and work files\n"
              "What happens\n"
              "  1 Stop the runner\n"
              "  2 Remove its login service, so it no longer starts with the Mac\n"
              "  3 Move the folder to the Trash\n"
              "Space is freed when you empty the Trash. To use this repo with a runner again, set a new one up; "
              "Reinstate is no longer possible after this.\n");
    // A folder not measured yet still gets its size line, as 0 MB, so the path below it stays in
    // place.
    RunnerSnapshot unmeasured = webIdle();
    unmeasured.diskUsage.reset();
    EXPECT_NE(removeScreen(unmeasured).find("Moves to the Trash\n  0 MB\n"), std::string::npos);
}

TEST(ConfirmationScreensTest, ReinstateScreenShowsTheDetailsAndSteps)
{
    // The labels are passed in beside the snapshot, so the screen shows those about to be
    // registered.
    EXPECT_EQ(reinstateScreen(webIdle(), "self-hosted, macOS"),
              "Reinstate web-idle\n"
              "GitHub answered: this runner is not in the repo's list\n"
              "  Repo    octo-org/build-tools\n"
              "  Name    web-idle\n"
              "  Labels  self-hosted, macOS\n"
              "  Folder  /home/ci/actions-runners/web-idle\n"
              "Same as before, read from the runner's own config. The repo can't be changed here.\n"
              "What happens\n"
              "  ✓ Stop the runner's service\n"
              "  ✓ Get a one-hour token through gh (never stored)\n"
              "  ✓ Register again with the details above\n"
              "  ✓ Start it and check GitHub sees it online\n");
    RunnerSnapshot noRepo = webIdle();
    noRepo.repoSlug.reset();
    // Here a missing repository is called "unknown", because the line is a labelled detail and
    // needs some value.
    EXPECT_NE(reinstateScreen(noRepo, "").find("  Repo    unknown\n"), std::string::npos);
}

} // namespace
} // namespace corvane::ctl
