/*
 * Compares the text of the status reports, mostly character for character, with what a StatusView
 * filled in by hand should give. emptyView is the base the tests extend, and busyView adds three
 * busy runners to it. Nothing derives one part of the view from another here, so a runner has to
 * be put into runners and also into the list of its section, such as busyRunners or
 * unregisteredRunners, with totals set to match. For a view with runners, statusReport is expected
 * to give the summary sections and then the table, popoverReport the sections alone, and
 * allRunnersReport the table alone.
 */
#include "SnapshotBuilder.h"
#include "StatusReport.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

using test::managedRunner;
using test::testNow;

// The clock is fixed at testNow so that ages and timers come out the same on each run. The footer
// text closes the line that counts the runners.
StatusView emptyView()
{
    StatusView v;
    v.now = testNow();
    v.gitHub.footerText = "GitHub: Connected";
    return v;
}

// The view has a footer text, yet the expected report leaves it out: without runners the hint on
// adding a folder replaces the sections and the table.
TEST(StatusReportTest, NoRunnersShowsOnlyTheEmptyState)
{
    EXPECT_EQ(statusReport(emptyView()),
              "No runners found\n"
              "Add a configured GitHub Actions runner folder to watch its state and disk cache.\n"
              "  corvanectl add-folder PATH\n");
}

TEST(StatusReportTest, IdleMachineShowsNoJobsTheFooterAndTheList)
{
    StatusView v = emptyView();
    RunnerSnapshot idle = managedRunner("web-1", "1:1");
    // The first and last amounts add up to the size shown: 1,000,000 + 50,000,000 bytes give 51
    // MB, with a megabyte counted as 1,000,000 bytes.
    idle.diskUsage = test::usage(1'000'000, 0, 0, 0, 0, 50'000'000);
    RunnerSnapshot offline = managedRunner("web-2", "1:2");
    offline.localState = LocalRunnerState::offline();
    // The stopped runner comes first on purpose of the check: the table has to keep the order of
    // this list, not sort by name or state. It has no measured size, so its SIZE cell stays blank.
    v.runners = {offline, idle};
    EXPECT_EQ(statusReport(v),
              "No jobs running\n"
              "\n"
              "All 2 runners ›  GitHub: Connected\n"
              "\n"
              "All 2 runners\n"
              "  NAME   STATUS   SIZE   ID   COMMANDS\n"
              "  web-2  Stopped         1:2  start\n"
              "  web-1  Idle     51 MB  1:1  clean, restart, stop\n");
}

// Gives three busy runners that each know less than the one before: title and CPU, then only the
// repository, then neither. The totals are independent of the runners; the 1.5 GB belongs to none
// of them.
StatusView busyView()
{
    StatusView v = emptyView();
    RunnerSnapshot titled = managedRunner("build-mac-1", "1:1");
    // Two and a half minutes before testNow, which the timer shows as 2:30.
    titled.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 2.5));
    titled.jobTitle = "CI / build";
    titled.cpuPercent = 12.4;
    RunnerSnapshot untitled = managedRunner("build-mac-2", "1:2");
    // A start five minutes ahead of the clock. The timer has to stop at 0:00 and not go negative.
    untitled.localState = LocalRunnerState::busy(testNow() + std::chrono::minutes(5));
    // The copy keeps the future start and the missing title and CPU value, so only the identity
    // and the repository differ.
    RunnerSnapshot bare = untitled;
    bare.id = "1:3";
    bare.name = "bare";
    // The job column falls back in steps: the title, then the repository slug, then "Running job".
    // Clearing the slug reaches the last step.
    bare.repoSlug.reset();
    v.runners = v.busyRunners = {titled, untitled, bare};
    v.busyCPUPercentTotal = 12.4;
    v.busyMemoryBytesTotal = 1'500'000'000;
    return v;
}

// 12.4 percent is shown as 12%, and an unknown CPU value as a dash, so that it can't be taken for
// 0%.
TEST(StatusReportTest, BusySectionShowsEachJobWithCpuAndTimer)
{
    EXPECT_EQ(popoverReport(busyView()),
              "3 jobs running  12% CPU · 1.5 GB\n"
              "  build-mac-1  CI / build            12%  2:30\n"
              "  build-mac-2  octo-org/build-tools  —    0:00\n"
              "  bare         Running job           —    0:00\n"
              "\n"
              "All 3 runners ›  GitHub: Connected\n");
}

TEST(StatusReportTest, OneJobIsSingularAndWithoutCpuShowsADash)
{
    StatusView v = busyView();
    // Shortens only busyRunners; runners still holds three. That does no harm here because the
    // test reads just the first line of the report.
    v.busyRunners.resize(1);
    // The remaining runner still has its own 12.4 percent, so the dash shows that the heading
    // takes its CPU figure from the total and does not add up the runners.
    v.busyCPUPercentTotal.reset();
    v.busyMemoryBytesTotal = 0;
    const std::string report = popoverReport(v);
    EXPECT_EQ(report.substr(0, report.find('\n')), "1 job running  — CPU · 0 MB");
}

TEST(StatusReportTest, GitHubBannerWithItsFixAndDroppedRunners)
{
    StatusView v = emptyView();
    RunnerSnapshot dropped = managedRunner("build-dropped", "1:5");
    dropped.isRegisteredOnGitHub = false;
    RunnerSnapshot twin = managedRunner("twin", "1:6");
    twin.isRegisteredOnGitHub = false;
    // A registered runner with the same name as a dropped one makes "twin" ambiguous. The commands
    // for the dropped one must therefore use its id, 1:6, while build-dropped is unique and can go
    // by name.
    v.runners = {dropped, twin, managedRunner("twin", "1:7")};
    v.unregisteredRunners = {dropped, twin};
    v.gitHub.footerText = "Sign in to gh";
    v.gitHub.bannerTitle = "GitHub account not connected";
    v.gitHub.bannerActionTitle = "Connect in Terminal";
    // This command is what the "Fix:" line prints. The action title set above it appears nowhere
    // in the expected text.
    v.gitHub.setupCommand = "gh auth login";
    EXPECT_EQ(popoverReport(v),
              "No jobs running\n"
              "\n"
              "! GitHub account not connected\n"
              "  Fix: gh auth login\n"
              "\n"
              "2 runners not registered on GitHub\n"
              "  build-dropped\n"
              "    GitHub dropped it. Jobs for it wait in the queue until it is back.\n"
              "    Reinstate: corvanectl reinstate build-dropped   Remove: corvanectl remove build-dropped\n"
              "  twin\n"
              "    GitHub dropped it. Jobs for it wait in the queue until it is back.\n"
              "    Reinstate: corvanectl reinstate 1:6   Remove: corvanectl remove 1:6\n"
              "\n"
              "All 3 runners ›  Sign in to gh\n");
}

// Without a setup command there must be no "Fix:" line. The two line breaks at the end of the
// searched text check this, since they only match if a blank line follows the title directly.
TEST(StatusReportTest, BannerWithoutActionIsTitleOnly)
{
    StatusView v = emptyView();
    v.runners = {managedRunner("a", "1:1")};
    v.gitHub.bannerTitle = "Needs admin on octo-org/build-tools";
    EXPECT_NE(popoverReport(v).find("! Needs admin on octo-org/build-tools\n\n"), std::string::npos);
}

TEST(StatusReportTest, ReclaimSectionAppearsFromOneHundredMegabytes)
{
    struct Row {
        std::int64_t total;
        bool measuring;
        const char* section;
    };
    // The limit is tested one byte below and exactly on it. At 99,999,999 bytes the section shows
    // up only while measuring is under way, and then without an amount; at 100,000,000 it appears
    // in full. The line of a single runner counts in gigabytes, so the same amount reads 0.1
    // there.
    const Row rows[] = {
        {99'999'999, true, "Cache you can reclaim  Calculating\n"},
        {99'999'999, false, ""},
        {100'000'000, false,
         "Cache you can reclaim  1 inactive runner\n"
         "  100 MB\n"
         "  web-1  0.1\n"
         "  Review and clean 100 MB: corvanectl clean --inactive\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        StatusView v = emptyView();
        RunnerSnapshot idle = managedRunner("web-1", "1:1");
        idle.diskUsage = test::usage(row.total, 0, 0, 0, 0);
        v.runners = v.cleanableInactiveRunners = {idle};
        // The section prints both the total and the share of each runner, so both are set from the
        // same row.
        v.reclaimableBytesTotal = row.total;
        v.isMeasuringDisk = row.measuring;
        // A section brings a blank line after it. When it is absent that line must go too, or the
        // report would have a double gap.
        const std::string section = row.section;
        EXPECT_EQ(popoverReport(v), "No jobs running\n\n" + section + (section.empty() ? "" : "\n") +
                                        "1 runner ›  GitHub: Connected\n");
    }
}

TEST(StatusReportTest, AMeasurementReusedFromAnEarlierRunSaysHowOldItIs)
{
    StatusView v = emptyView();
    // The refresh began 0.1 minutes, or 6 seconds, before testNow. Measurements older than that
    // count as reused and show their age; the one taken at testNow belongs to this refresh and
    // shows none.
    v.refreshStartedAt = test::minutesBefore(testNow(), 0.1);
    RunnerSnapshot reused = managedRunner("web-1", "1:1");
    reused.diskUsage = test::usage(200'000'000, 0, 0, 0, 0);
    // Ages are cut to whole minutes, so 4.5 minutes reads "4 min ago". The half minute of the next
    // runner leaves zero whole minutes and reads "just now".
    reused.diskUsageMeasuredAt = test::minutesBefore(testNow(), 4.5);
    RunnerSnapshot justReused = managedRunner("web-2", "1:2");
    justReused.diskUsage = test::usage(1'000'000, 0, 0, 0, 0);
    justReused.diskUsageMeasuredAt = test::minutesBefore(testNow(), 0.5);
    RunnerSnapshot measuredNow = managedRunner("web-3", "1:3");
    measuredNow.diskUsage = test::usage(2'000'000, 0, 0, 0, 0);
    measuredNow.diskUsageMeasuredAt = testNow();
    v.runners = {reused, justReused, measuredNow};
    // Only web-1 is listed as cleanable, so the reclaim section names it alone although all three
    // runners are idle and measured.
    v.cleanableInactiveRunners = {reused};
    v.reclaimableBytesTotal = 200'000'000;
    EXPECT_EQ(statusReport(v),
              "No jobs running\n"
              "\n"
              "Cache you can reclaim  1 inactive runner\n"
              "  200 MB\n"
              "  web-1  0.2  measured 4 min ago\n"
              "  Review and clean 200 MB: corvanectl clean --inactive\n"
              "\n"
              "All 3 runners ›  GitHub: Connected\n"
              "\n"
              "All 3 runners\n"
              "  NAME   STATUS  SIZE                        ID   COMMANDS\n"
              "  web-1  Idle    200 MB, measured 4 min ago  1:1  clean, restart, stop\n"
              "  web-2  Idle    1 MB, measured just now     1:2  clean, restart, stop\n"
              "  web-3  Idle    2 MB                        1:3  clean, restart, stop\n");
}

TEST(StatusReportTest, ListOffersTheCommandsOfEachRunner)
{
    StatusView v = emptyView();
    RunnerSnapshot dropped = managedRunner("dropped", "1:1");
    dropped.isRegisteredOnGitHub = false;
    // Being dropped by GitHub takes the place of "Stopped" in the status column, but the local
    // state still counts for the commands: start is offered next to reinstate and remove.
    dropped.localState = LocalRunnerState::offline();
    RunnerSnapshot busy = managedRunner("busy", "1:2");
    // 90 minutes are cut to "1 h". While the job runs, clean is not among the commands.
    busy.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 90));
    RunnerSnapshot hand = managedRunner("hand", "1:3");
    hand.startedByHand = true;
    // With no launch agent label and a start by hand, no command is offered, and the row ends at
    // the id without trailing blanks.
    hand.launchAgentLabel.reset();
    v.runners = {dropped, busy, hand};
    v.unregisteredRunners = {dropped};
    EXPECT_EQ(allRunnersReport(v),
              "All 3 runners\n"
              "  NAME     STATUS                                 SIZE  ID   COMMANDS\n"
              "  dropped  Not registered on GitHub                     1:1  reinstate, remove, start\n"
              "  busy     Busy · 1 h                                   1:2  restart, stop\n"
              "  hand     Idle · started by hand, not a service        1:3\n");
}

TEST(StatusReportTest, RunnerArgumentFallsBackToTheIdWhenTheNameWouldNeedQuoting)
{
    StatusView v = emptyView();
    RunnerSnapshot spaced = managedRunner("my runner", "1:9");
    // The blank in the first name would need quoting in a shell, so the id stands in. Digits,
    // dots, hyphens and underscores do not force this.
    v.runners = {spaced, managedRunner("plain-1.x_y", "1:8")};
    EXPECT_EQ(runnerArgument(v, v.runners[0]), "1:9");
    EXPECT_EQ(runnerArgument(v, v.runners[1]), "plain-1.x_y");
    EXPECT_EQ(counted(1, "runner"), "1 runner");
    EXPECT_EQ(counted(0, "runner"), "0 runners");
}

} // namespace
} // namespace corvane::ctl
