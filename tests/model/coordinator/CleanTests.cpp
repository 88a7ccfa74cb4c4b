/*
 * Runs the coordinator's clean operation against an in-memory machine and checks the banner, the
 * progress steps, the launchctl commands and the deleted paths. A fixture test adds runners, does
 * a full refresh so that snapshots with disk usage exist, and hands copies of those snapshots to
 * the clean. Scripted commands change the process list, which is how a stop or a restart becomes
 * visible to the coordinator. The last test checks the size helper alone, over a bare in-memory
 * file system.
 */
#include "CoordinatorHarness.h"

#include "MeasuredSize.h"
#include "model/CoordinatorCaches.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;

// What clean() uses when a test passes no sections: "app" is planned as a checkout, "node" as a
// cached tool and "_temp" as temporary files.
const std::set<CleanupSection> workSections = {CleanupSection::checkouts, CleanupSection::toolCache,
                                               CleanupSection::actionsAndTemp};

class CleanTest : public ::testing::Test {
protected:
    CleanTest()
    {
        // The connection belongs to the view model that exists now and ends with it, so a
        // coordinator made by h.restart() would add nothing to progress. The reset to no text at
        // the end of a clean is dropped, which leaves just the steps.
        QObject::connect(&vm(), &PopoverViewModel::cleanProgressTextChanged, [this] {
            if (vm().cleanProgressText())
                progress.push_back(*vm().cleanProgressText());
        });
    }

    PopoverViewModel& vm() { return h.viewModel(); }

    // A runner with a 5 MB checkout folder and a 1 MB tool in its cache: two planned items.
    void addCleanableRunner(const RunnerSpec& spec)
    {
        const std::string work = h.addRunner(spec) + "/" + spec.workFolder;
        // Sizes are decimal: 3'000'000 + 2'000'000 bytes for app and 1'000'000 for node make the 6
        // MB that the banners below report for one runner.
        h.files->addFile(work + "/app/a.bin", 3'000'000).addFile(work + "/app/b.bin", 2'000'000);
        h.files->addFile(work + "/_tool/node/bin", 1'000'000);
        h.files->addFile(work + "/_runner_file_commands/x", 700); // bookkeeping: never cleaned
    }

    // Its service runs a listener until a bootout, and again after a bootstrap.
    void serviceRuns(const RunnerSpec& spec, std::int32_t servicePID)
    {
        h.answerLaunchd(spec, servicePID, 1, 0);
        // The listener is a child of the service: with servicePID 100 it gets pid 101 and parent
        // 100. A second call adds to the list, so two services can run side by side, provided
        // their pids differ.
        running.push_back(CoordinatorHarness::listener(spec.name, servicePID + 1, servicePID));
        h.processes->setProcesses(running);
        // A later call replaces this handler, which does no harm because it reads the member
        // `running` when a command arrives and so brings back the listeners of both services. A
        // bootout for one runner empties the whole process list, not just that runner's part.
        h.onCommand = [this](const CommandSpec& command) {
            if (command.arguments.front() == "bootout")
                h.processes->setProcesses({});
            if (command.arguments.front() == "bootstrap")
                h.processes->setProcesses(running);
        };
    }

    std::vector<Arguments> commandsSince(std::size_t first) const
    {
        // `first` is an index into the whole command history and must not exceed its length. The
        // tests pass the count taken just before the clean, which leaves out the commands of the
        // refresh.
        const auto all = h.commands->receivedArguments();
        return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
    }

    void clean(std::vector<RunnerSnapshot> runners, std::set<CleanupSection> sections = workSections)
    {
        // The order matters: the count comes before the operation so that its own commands are
        // seen, the confirm screen is set so that a return to the popover can be observed, and the
        // clock moves on so that new measurements get a later date than the refresh gave them.
        commandsBefore = h.commands->received().size();
        vm().setScreen(PopoverViewModel::Screen::cleanInactiveConfirm());
        h.advance(1);
        h.run(vm().clean(std::move(runners), std::move(sections)));
    }

    CoordinatorHarness h;
    // Listeners that a bootstrap brings back. A test may change the list after serviceRuns, and
    // the next bootstrap uses the changed one.
    std::vector<ProcessInfoSnapshot> running;
    // Steps gathered over the whole test, across several cleans; it is not emptied between them.
    std::vector<std::string> progress;
    // Set by clean(); a test that starts another operation has to set it itself.
    std::size_t commandsBefore = 0;
};

TEST_F(CleanTest, AnEmptyListStillEmptiesTheDiskCacheRebuildsAndReportsZero)
{
    // The runner is not passed to the clean. It is there so that the disk cache has an entry whose
    // date can be compared.
    const RunnerSpec other{"other-1", 3};
    addCleanableRunner(other);
    h.fullRefresh();
    // Copied before the clean, because the entry is measured anew there and the old date would be
    // gone.
    const Date measuredBefore = vm().caches().diskUsage.begin()->second.measuredAt;

    clean({});

    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 0 MB.", false}));
    EXPECT_GT(vm().caches().diskUsage.begin()->second.measuredAt, measuredBefore);
    EXPECT_EQ(vm().now(), h.clock);
    EXPECT_EQ(vm().screen(), PopoverViewModel::Screen::popover());
    EXPECT_FALSE(vm().actionInProgress());
    EXPECT_EQ(vm().cleanProgressText(), std::nullopt);
}

TEST_F(CleanTest, AnOfflineRunnerIsCleanedWithoutStopOrRestartAndFreesTheWholeSizeOfEachItem)
{
    const RunnerSpec offline{"offline-1", 4};
    addCleanableRunner(offline);
    h.fullRefresh();

    clean({h.snapshot(offline.name)});

    // No launchctl command is sent, as there is no listener to stop and hence nothing to start
    // again. The waiting step is still reported, because the check that the runner is stopped runs
    // for an offline runner too.
    EXPECT_TRUE(commandsSince(commandsBefore).empty());
    // Each item counts what lies below it, not a folder's own entry.
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 6 MB.", false}));
    EXPECT_EQ(progress, (std::vector<std::string>{"Waiting for offline-1 to stop", "Cleaning offline-1: app (1/2)",
                                                  "Cleaning offline-1: node (2/2)"}));
    const std::string work = CoordinatorHarness::rootOf(offline.name) + "/_work";
    EXPECT_EQ(h.remover->deleted(), (std::vector<std::string>{work + "/app", work + "/_tool/node"}));
    EXPECT_TRUE(h.files->fileExists(work + "/_runner_file_commands/x"));
    // The published sizes are measured again after the clean, so the runner shows nothing left to
    // reclaim without another refresh.
    EXPECT_EQ(h.snapshot(offline.name).diskUsage->totalReclaimableBytes(), 0);
}

TEST_F(CleanTest, AnIdleRunnerIsStoppedWaitedForCleanedAndStartedAgain)
{
    const RunnerSpec idle{"idle-1", 5};
    addCleanableRunner(idle);
    serviceRuns(idle, 100);
    h.fullRefresh();

    clean({h.snapshot(idle.name)});

    // The bootout empties the process list, so the wait for the stop can end; the bootstrap puts
    // pid 101 back under service 100, so the wait for the return can end as well.
    EXPECT_EQ(commandsSince(commandsBefore),
              (std::vector<Arguments>{CoordinatorHarness::stopArguments(idle), CoordinatorHarness::startArguments(idle)}));
    EXPECT_EQ(progress, (std::vector<std::string>{"Stopping idle-1 (1/1)", "Waiting for idle-1 to stop",
                                                  "Cleaning idle-1: app (1/2)", "Cleaning idle-1: node (2/2)",
                                                  "Restarting idle-1", "Waiting for idle-1 to come back"}));
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 6 MB.", false}));
    EXPECT_TRUE(h.snapshot(idle.name).localState.isIdle());
}

TEST_F(CleanTest, ARunnerThatKeepsRunningIsReadFiftyTimesThenSkippedWithNothingDeleted)
{
    struct Row {
        const char* name;
        bool busy;
    };
    // Both rows share one harness. The second row replaces the process list, so busy-1 has no
    // processes left while hand-1 is tested.
    for (const Row row : {Row{"busy-1", true}, Row{"hand-1", false}}) {
        const RunnerSpec spec{row.name, 6};
        addCleanableRunner(spec);
        // The listener's parent is pid 1 and no service was set up for it, so the runner counts as
        // started by hand and no stop command can be sent.
        std::vector<ProcessInfoSnapshot> processes = {CoordinatorHarness::listener(spec.name, 301, 1)};
        if (row.busy)
            processes.push_back(h.worker(spec.name, 302, 301));
        h.processes->setProcesses(processes);
        h.fullRefresh();
        ASSERT_EQ(h.snapshot(spec.name).startedByHand, true);
        *h.pauses = 0;

        clean({h.snapshot(spec.name)});

        EXPECT_TRUE(commandsSince(commandsBefore).empty()) << row.name;
        // Pauses lie between readings, so fifty readings make 49 of them. The counter is reset
        // after the refresh to count the clean alone.
        EXPECT_EQ(*h.pauses, 49) << row.name;
        EXPECT_TRUE(h.remover->deleted().empty()) << row.name;
        EXPECT_EQ(vm().resultBanner(),
                  (Banner{"Skipped " + spec.name + " because runner did not stop cleanly.", true}));
    }
}

TEST_F(CleanTest, TheInactiveCleanKeepsAHandStartedRunnersWorkFilesAndLeavesOutWhatFreesNothing)
{
    const RunnerSpec hand{"hand-1", 6};
    addCleanableRunner(hand);
    const std::string diag = CoordinatorHarness::rootOf(hand.name) + "/_diag";
    // These logs lie outside the work folder, so the check on deleted paths below does not forbid
    // removing them; it protects just what is under _work.
    h.files->addFile(diag + "/Runner_20240101-000000-utc.log", 400'000).addFile(diag + "/Runner_20240301-000000-utc.log", 1'000);
    const RunnerSpec tiny{"tiny-1", 7};
    // 100'000 bytes is a tenth of a megabyte, too little for the runner to be part of the clean:
    // none of its paths may be deleted and no step may name it.
    h.files->addFile(h.addRunner(tiny) + "/_work/app/a.bin", 100'000);
    const RunnerSpec offline{"offline-1", 8};
    addCleanableRunner(offline);
    h.processes->setProcesses({CoordinatorHarness::listener(hand.name, 301, 1)});
    h.fullRefresh();
    ASSERT_TRUE(h.snapshot(hand.name).startedByHand);
    *h.pauses = 0;

    // This test calls cleanInactive directly instead of the fixture's clean(), so it has to take
    // the command count itself.
    commandsBefore = h.commands->received().size();
    h.run(vm().cleanInactive({h.snapshot(hand.name), h.snapshot(tiny.name), h.snapshot(offline.name)}, true));

    EXPECT_TRUE(commandsSince(commandsBefore).empty());
    EXPECT_EQ(*h.pauses, 0) << "nothing waits for a listener that cannot be stopped";
    for (const std::string& path : h.remover->deleted()) {
        EXPECT_FALSE(path.starts_with(CoordinatorHarness::rootOf(hand.name) + "/_work")) << path;
        EXPECT_FALSE(path.starts_with(CoordinatorHarness::rootOf(tiny.name))) << path;
    }
    for (const std::string& step : progress)
        EXPECT_EQ(step.find(tiny.name), std::string::npos) << step;
    EXPECT_FALSE(vm().resultBanner()->isError) << vm().resultBanner()->message;
}

TEST_F(CleanTest, AStopThatFailsSkipsTheRunnerWithoutDeletingOrRestarting)
{
    const RunnerSpec idle{"idle-1", 5};
    addCleanableRunner(idle);
    serviceRuns(idle, 100);
    h.onCommand = nullptr; // the listener keeps running
    h.fullRefresh();
    const ScriptedCommandRunner::Outcome failures[] = {ScriptedCommandRunner::failure(5),
                                                       CommandRunnerError::launchFailed()};
    for (const auto& failure : failures) {
        // The runner is left as it was after the first failure, so the second one, a command that
        // could not be launched at all, runs against the same state without another refresh.
        h.commands->respond(CoordinatorHarness::stopArguments(idle), failure);
        clean({h.snapshot(idle.name)});

        // Only the stop is sent. A start would be pointless, as the listener has kept running.
        EXPECT_EQ(commandsSince(commandsBefore), (std::vector<Arguments>{CoordinatorHarness::stopArguments(idle)}));
        EXPECT_TRUE(h.remover->deleted().empty());
        EXPECT_EQ(vm().resultBanner(), (Banner{"Skipped idle-1 because runner did not stop cleanly.", true}));
    }
}

TEST_F(CleanTest, APlanWithoutItemsGoesStraightToTheRestart)
{
    const RunnerSpec idle{"idle-1", 5};
    h.addRunner(idle);
    // The runner has no work files, so the plan is empty. The service is still stopped and
    // started, with no cleaning step in between.
    serviceRuns(idle, 100);
    h.fullRefresh();

    clean({h.snapshot(idle.name)});

    EXPECT_EQ(progress, (std::vector<std::string>{"Stopping idle-1 (1/1)", "Waiting for idle-1 to stop",
                                                  "Restarting idle-1", "Waiting for idle-1 to come back"}));
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 0 MB.", false}));
}

TEST_F(CleanTest, AFailedRestartIsReportedWithTheTotalFreedAndOnlyThatRunnersName)
{
    const RunnerSpec a{"a-1", 1};
    const RunnerSpec b{"b-1", 2};
    addCleanableRunner(a);
    addCleanableRunner(b);
    serviceRuns(a, 100);
    serviceRuns(b, 200);
    // Only b-1's start is scripted to fail; a-1 restarts normally and must not be named in the
    // banner.
    h.commands->respond(CoordinatorHarness::startArguments(b), ScriptedCommandRunner::failure(5));
    h.fullRefresh();

    clean({h.snapshot(a.name), h.snapshot(b.name)});

    // Both runners free 5 + 1 MB, 12 MB together. What was freed for b-1 counts although its
    // restart failed.
    EXPECT_EQ(vm().resultBanner(), (Banner{"Cleaned 12 MB, but failed to restart: b-1.", true}));
    EXPECT_EQ(progress.front(), "Stopping a-1 (1/2)");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Stopping b-1 (2/2)"), progress.end());
}

// The start succeeds, but the service's program exits at once: no listener comes back.
TEST_F(CleanTest, ARunnerWhoseListenerDoesNotComeBackIsReportedAsNotRestarted)
{
    const RunnerSpec idle{"idle-1", 5};
    addCleanableRunner(idle);
    serviceRuns(idle, 100);
    // The listener was already put in the process list, so the refresh still finds the runner
    // idle. Only the later bootstrap is affected: it now sets an empty list.
    running.clear();
    h.fullRefresh();
    *h.pauses = 0;

    clean({h.snapshot(idle.name)});

    EXPECT_EQ(commandsSince(commandsBefore),
              (std::vector<Arguments>{CoordinatorHarness::stopArguments(idle), CoordinatorHarness::startArguments(idle)}));
    EXPECT_EQ(vm().resultBanner(), (Banner{"Cleaned 6 MB, but failed to restart: idle-1.", true}));
    EXPECT_EQ(progress.back(), "Waiting for idle-1 to come back");
    // The wait for the stop adds no pause, since the bootout has emptied the list before the first
    // reading. The 99 pauses come from the wait for the return.
    EXPECT_EQ(*h.pauses, 99); // a hundred readings
}

TEST_F(CleanTest, ItemsTheGuardRefusesOrThatFailToDeleteAreSkippedAndNotCounted)
{
    const RunnerSpec offline{"offline-1", 4};
    addCleanableRunner(offline);
    h.files->addFile(CoordinatorHarness::rootOf(offline.name) + "/_work/_temp/t", 400'000);
    h.fullRefresh();
    const std::string work = CoordinatorHarness::rootOf(offline.name) + "/_work";
    h.remover->failDeleteOf(work + "/_tool/node");

    clean({h.snapshot(offline.name)});
    // app and _temp free 5'000'000 + 400'000 bytes, shown as 5 MB; node's 1'000'000 bytes stay and
    // make the one skipped item. Skipped items do not turn the banner into an error, unlike a
    // skipped runner.
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 5 MB (1 item(s) skipped).", false}));

    // A folder that is no longer the one discovery found: the guard refuses every item.
    addCleanableRunner(offline);
    h.files->addFile(work + "/_temp/t", 400'000);
    h.fullRefresh();
    RunnerSnapshot moved = h.snapshot(offline.name);
    // Changed on a copy, so it no longer matches the folder on disk, while the published snapshot
    // keeps the real identity.
    moved.identity = FileIdentity{9, 9};
    clean({moved});
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 0 MB (3 item(s) skipped).", false}));
}

TEST_F(CleanTest, AProcessFoundWorkingInsideOrOneTheTableCouldNotJudgeSkipsEveryItem)
{
    struct Row {
        const char* name;
        std::vector<ProcessInfoSnapshot> workingInside;
        // When false, an empty list does not prove that the folder is unused, so the items are
        // refused just as for a process that was found.
        bool everyProcessJudged;
    };
    ProcessInfoSnapshot shell;
    shell.pid = 4242;
    shell.executablePath = "/bin/zsh";
    const Row rows[] = {
        {"a shell working inside", {shell}, true},
        {"a process the table could not judge", {}, false},
    };
    const RunnerSpec offline{"offline-1", 4};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        addCleanableRunner(offline);
        h.fullRefresh();
        // Set after the refresh, so the snapshot shows an ordinary offline runner and it is the
        // check during the clean that finds the obstacle.
        h.processes->setProcessesWorkingInside(row.workingInside, row.everyProcessJudged);
        clean({h.snapshot(offline.name)});
        EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 0 MB (2 item(s) skipped).", false}));
        EXPECT_EQ(h.remover->deleted(), std::vector<std::string>{});
    }
}

TEST_F(CleanTest, AnItemDeletedPartWayIsSkippedAndWhatWentCounts)
{
    const RunnerSpec offline{"offline-1", 4};
    addCleanableRunner(offline);
    h.fullRefresh();
    const std::string work = CoordinatorHarness::rootOf(offline.name) + "/_work";
    // a.bin (3 MB) goes before the delete of app fails and b.bin (2 MB) stays. With node's 1 MB
    // that makes 4 MB freed, while app still counts as skipped.
    h.remover->failDeleteOfPartWay(work + "/app", work + "/app/a.bin");

    clean({h.snapshot(offline.name)});
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 4 MB (1 item(s) skipped).", false}));
}

TEST_F(CleanTest, WithoutAKnownIdentityTheFolderIsAskedAndAnUnreadableOneRefusesEveryItem)
{
    const RunnerSpec offline{"offline-1", 4};
    addCleanableRunner(offline);
    h.fullRefresh();
    RunnerSnapshot unknown = h.snapshot(offline.name);
    // With no identity in the snapshot, the clean reads it from the folder itself. That works for
    // the first clean and fails for the second, where reads of the runner's root are made to fail.
    unknown.identity.reset();

    clean({unknown});
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 6 MB.", false}));

    // The first clean deleted both items, so their files are put back to have two to refuse.
    addCleanableRunner(offline);
    h.files->failReads(CoordinatorHarness::rootOf(offline.name));
    clean({unknown});
    EXPECT_EQ(vm().resultBanner(), (Banner{"Freed 0 MB (2 item(s) skipped).", false}));
}

TEST(CleanItemSize, AFolderCountsEverythingBelowItAndALinkOnlyItself)
{
    InMemoryFileSystem files;
    files.addFile("/w/app/a", 3000).addFile("/w/app/deep/b", 4000).addLink("/w/app/link", "/elsewhere");
    files.addFile("/elsewhere/huge", 1'000'000'000);
    // 3000 + 4000 bytes, the nested file included. If the link were followed, the 1'000'000'000
    // bytes behind it would show in the sum. A plain file gives its own size and a missing path
    // gives 0.
    EXPECT_EQ(testing::measuredSize(files, "/w/app"), 7000);
    EXPECT_EQ(testing::measuredSize(files, "/w/app/a"), 3000);
    EXPECT_EQ(testing::measuredSize(files, "/w/missing"), 0);
}

} // namespace
} // namespace corvane
