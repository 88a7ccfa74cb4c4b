/*
 * Exercises the refresh cycle of the coordinator: discovery and process sampling give the local
 * state, then launchd, GitHub and disk passes fill in the rest. A test scripts the harness's
 * files, processes, launchctl answers and GitHub lists, moves its clock, runs a refresh and reads
 * the published snapshots and caches. Time decides much of the outcome: a full refresh is skipped
 * within fifteen seconds of the last one, and a disk measurement is reused until it is ten minutes
 * old. Setup must therefore come before the refresh that is meant to see it.
 */
#include "CoordinatorHarness.h"

#include "discovery/RunnerDiscovery.h"
#include "model/CoordinatorCaches.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

using namespace testing;

// These names are roles, not states. What a runner is doing follows from the processes a test
// scripts, so this one turns busy in one test and counts as offline wherever the process list is
// empty.
const RunnerSpec idle{"idle-1", 11};
const RunnerSpec busy{"busy-1", 12};
const RunnerSpec offline{"offline-1", 13};
const RunnerSpec byHand{"hand-1", 14};

class RefreshCycleTest : public ::testing::Test {
protected:
    PopoverViewModel& vm() { return h.viewModel(); }

    // A checkout of `bytes` in the runner's work folder.
    void addCheckout(const std::string& name, std::int64_t bytes)
    {
        h.files->addFile(CoordinatorHarness::rootOf(name) + "/_work/app/src.bin", bytes);
    }

    CoordinatorHarness h;
};

TEST_F(RefreshCycleTest, AMachineWithoutRunnersPublishesNothingAndEveryDerivedValueIsEmpty)
{
    h.fullRefresh();

    EXPECT_TRUE(vm().runners().empty());
    // With no runner to ask about, no launchctl query is started.
    EXPECT_TRUE(h.commands->received().empty());
    // The GitHub check still counts as done and carries the time of this refresh, even though
    // there was no repository to ask about.
    EXPECT_EQ(vm().gitHubCheckStatus(), PopoverViewModel::GitHubCheckStatus::ok(h.clock));
    EXPECT_FALSE(vm().isMeasuringDisk());
    EXPECT_TRUE(vm().busyRunners().empty());
    // The CPU total is absent when nobody is busy, while the memory total below is a plain zero.
    EXPECT_EQ(vm().busyCPUPercentTotal(), std::nullopt);
    EXPECT_EQ(vm().busyMemoryBytesTotal(), 0u);
    EXPECT_TRUE(vm().cleanableInactiveRunners().empty());
    EXPECT_EQ(vm().reclaimableBytesTotal(), 0);
    EXPECT_TRUE(vm().unregisteredRunners().empty());
}

TEST_F(RefreshCycleTest, AFullRefreshShowsEachRunnersLocalStateLaunchdStatusDiskUsageAndRegistration)
{
    for (const RunnerSpec& spec : {idle, busy, offline, byHand})
        h.addRunner(spec);
    addCheckout(idle.name, 5'000'000);
    addCheckout(busy.name, 7'000'000);
    h.answerLaunchd(idle, 100, 1, 0);
    h.answerLaunchd(busy, 200, 1, 0);
    // No pid, four runs and a last exit of 1: enough runs and a failed exit, so this runner must
    // show as crash looping.
    h.answerLaunchd(offline, std::nullopt, 4, 1);
    // The parent pid ties a listener to its service: 101 and 201 are children of the launchd pids
    // 100 and 200. The listener 301 has parent 1 and no launchd answer to match, so its runner
    // counts as started by hand.
    h.processes->setProcesses({CoordinatorHarness::listener(idle.name, 101, 100),
                               CoordinatorHarness::listener(busy.name, 201, 200), h.worker(busy.name, 202, 201),
                               CoordinatorHarness::listener(byHand.name, 301, 1)});
    // Two of the four runners are left out of the list, which makes them the two unregistered ones
    // expected at the end.
    h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(idle), CoordinatorHarness::gitHubRunner(busy)});

    h.fullRefresh();

    EXPECT_TRUE(h.snapshot(idle.name).localState.isIdle());
    EXPECT_FALSE(h.snapshot(idle.name).startedByHand);
    EXPECT_EQ(h.snapshot(idle.name).diskUsage->checkoutsBytes, 5'000'000);
    EXPECT_EQ(h.snapshot(idle.name).isRegisteredOnGitHub, true);
    EXPECT_TRUE(h.snapshot(busy.name).localState.isBusy());
    EXPECT_EQ(h.snapshot(busy.name).diskUsage, std::nullopt); // busy runners are never measured
    // The process table holds a listener and a worker for this runner, yet they do not add up to
    // two.
    EXPECT_EQ(h.snapshot(busy.name).processCount, 1);
    EXPECT_TRUE(h.snapshot(offline.name).localState.isOffline());
    EXPECT_TRUE(h.snapshot(offline.name).crashLooping);
    EXPECT_EQ(h.snapshot(offline.name).isRegisteredOnGitHub, false);
    EXPECT_TRUE(h.snapshot(byHand.name).startedByHand);
    // Being started by hand does not hide the launch agent: the runner has one, but its listener
    // does not run under it.
    EXPECT_EQ(h.snapshot(byHand.name).launchAgentLabel, CoordinatorHarness::labelOf(byHand));
    // Worst first: the dropped runners, then the busy one, then idle ones.
    EXPECT_EQ(vm().runners().front().isRegisteredOnGitHub, false);
    EXPECT_EQ(vm().busyRunners().size(), 1u);
    EXPECT_EQ(vm().busyMemoryBytesTotal(), 200'000'000u);
    EXPECT_EQ(vm().unregisteredRunners().size(), 2u);
}

TEST_F(RefreshCycleTest, AStoppedRunnersOfflineTimeIsItsLogsLastWriteUntilItRuns)
{
    h.addRunner(offline);
    const std::string diag = CoordinatorHarness::rootOf(offline.name) + "/_diag/";
    // Eleven days back, far from the current clock, so the two candidate times cannot be mistaken
    // for each other.
    const Date lastRan = h.clock - std::chrono::hours(24 * 11);
    h.files->addFile(diag + "Runner_20250601-080000-utc.log", 4096);
    h.files->setModificationTime(diag + "Runner_20250601-080000-utc.log", lastRan);
    h.files->addFile(diag + "Runner_20250501-080000-utc.log", 4096); // an older run's log
    // The older log gets the newer write time on purpose. Picking the log by modification time
    // would yield the current clock; expecting lastRan shows that the timestamp in the file name
    // decides.
    h.files->setModificationTime(diag + "Runner_20250501-080000-utc.log", h.clock);

    h.run(vm().lightRefresh());
    EXPECT_EQ(h.snapshot(offline.name).offlineSince, std::nullopt); // read by the full refresh only
    h.fullRefresh();
    EXPECT_EQ(h.snapshot(offline.name).offlineSince, lastRan);

    // A live listener means the runner is no longer offline, so the light refresh has to drop the
    // remembered time.
    h.processes->setProcesses({CoordinatorHarness::listener(offline.name, 131)});
    h.advance(5);
    h.run(vm().lightRefresh());
    EXPECT_EQ(h.snapshot(offline.name).offlineSince, std::nullopt);
    // Stopped again: the old time is gone, not shown as if it had never run.
    h.processes->setProcesses({});
    h.advance(5);
    h.run(vm().lightRefresh());
    // A light refresh does not read the logs, so after the runner has run in between there is no
    // time to show until the next full refresh.
    EXPECT_EQ(h.snapshot(offline.name).offlineSince, std::nullopt);
}

TEST_F(RefreshCycleTest, AFolderWithoutRunnerFileIsNamedAfterItselfAndNeverMeasured)
{
    // There is a checkout to measure but no .runner file, so an absent disk usage comes from the
    // issue and not from an empty folder.
    h.files->addFile("/Users/me/loose/_work/app/file", 9'000'000);
    h.addedRoots = {"/Users/me/loose"};

    h.fullRefresh();

    const RunnerSnapshot& loose = h.snapshot("loose");
    EXPECT_EQ(loose.issue, DiscoveryIssue::notConfigured);
    EXPECT_EQ(loose.repoSlug, std::nullopt);
    EXPECT_EQ(loose.workFolderName, "_work");
    EXPECT_EQ(loose.diskUsage, std::nullopt);
    // Without a .runner file there is no agent ID to remember, and the disk pass must leave no
    // entry behind either.
    EXPECT_TRUE(vm().caches().agentIDsByRunnerID.empty());
    EXPECT_TRUE(vm().caches().diskUsage.empty());
}

TEST_F(RefreshCycleTest, DiskUsageIsMeasuredAgainOnlyWhenTheCachedMeasurementIsTenMinutesOld)
{
    h.addRunner(idle);
    addCheckout(idle.name, 1'000'000);
    h.fullRefresh();
    // Writes the same path again, so the checkout grows to 3,000,000 bytes in place and the sizes
    // do not add up to 4,000,000.
    addCheckout(idle.name, 3'000'000);

    struct Step {
        double secondsLater;
        bool full;
        std::int64_t expected;
    };
    // The steps add up: the measurement is 30, then 60, then 660 seconds old. The second step is
    // past the fifteen-second limit, so that full refresh does run and still reuses the cached
    // value; the third is past 600 seconds and measures again.
    const Step steps[] = {
        {30, false, 1'000'000}, // a light refresh never measures
        {30, true, 1'000'000},  // still fresh
        {600, true, 3'000'000}, // stale: measured again by the disk pass
    };
    for (const Step& step : steps) {
        h.advance(step.secondsLater);
        h.run(step.full ? vm().fullRefresh() : vm().lightRefresh());
        EXPECT_EQ(h.snapshot(idle.name).diskUsage->checkoutsBytes, step.expected) << step.secondsLater;
    }
}

TEST_F(RefreshCycleTest, ABusyRunnerKeepsItsOldMeasurementAndIsNotMeasuredUntilItStopsBeingBusy)
{
    h.addRunner(idle);
    h.addRunner(busy);
    addCheckout(idle.name, 1'000'000);
    addCheckout(busy.name, 2'000'000);
    // Nobody has a process yet, so both runners are measured here, the one named busy included.
    h.fullRefresh();
    addCheckout(idle.name, 4'000'000);
    h.processes->setProcesses({CoordinatorHarness::listener(idle.name, 101), h.worker(idle.name, 102, 101),
                               CoordinatorHarness::listener(busy.name, 201), h.worker(busy.name, 202, 201)});
    // Forgets the reads of the first measurement, so that the check below sees those of the busy
    // period alone.
    h.files->clearCalls();

    // An hour makes the measurement long stale, which leaves being busy as the one reason not to
    // take it again.
    h.advance(3600);
    h.run(vm().fullRefresh());
    // The direct rebuild is a second way to a measurement, so it has to respect the busy state as
    // well.
    vm().rebuildNow();

    EXPECT_EQ(h.snapshot(idle.name).diskUsage->checkoutsBytes, 1'000'000);
    EXPECT_FALSE(h.files->wasTouched(CoordinatorHarness::rootOf(idle.name) + "/_work"));

    // With the worker gone the stale entry is due, and the next full refresh picks up the
    // 4,000,000 bytes.
    h.processes->setProcesses({});
    h.fullRefresh();
    EXPECT_EQ(h.snapshot(idle.name).diskUsage->checkoutsBytes, 4'000'000);
}

TEST_F(RefreshCycleTest, ABusyRunnerNeverMeasuredShowsNoDiskUsage)
{
    h.addRunner(busy);
    h.processes->setProcesses({CoordinatorHarness::listener(busy.name, 201), h.worker(busy.name, 202, 201)});

    h.fullRefresh();
    vm().rebuildNow();

    // Never measured is shown as no value, not as zero bytes, and no placeholder goes into the
    // cache.
    EXPECT_EQ(h.snapshot(busy.name).diskUsage, std::nullopt);
    EXPECT_TRUE(vm().caches().diskUsage.empty());
}

TEST_F(RefreshCycleTest, AFailedMeasurementShowsNoDiskUsageButKeepsTheOlderCacheEntry)
{
    const std::string root = h.addRunner(idle);
    h.fullRefresh();
    // Discovery runs while the folder can still be read. The rebuild below gets this result, so
    // the failing reads hit the measurement and not the discovery of the runner.
    const auto discovered = RunnerDiscovery(*h.files, *h.processes).discover(launchAgents, {});
    const DiskUsageCacheEntry older = vm().caches().diskUsage.begin()->second;
    h.files->failReads(root);

    // One second past the ten minutes, so the entry is stale and a new measurement is tried.
    h.advance(601);
    vm().rebuildSnapshots({}, discovered, h.clock, true);

    EXPECT_EQ(h.snapshot(idle.name).diskUsage, std::nullopt);
    // The whole entry must be equal to the copy taken before: a failure neither removes nor alters
    // it, although the snapshot shows nothing.
    EXPECT_EQ(vm().caches().diskUsage.begin()->second, older);
}

TEST_F(RefreshCycleTest, ARunnerWithADiscoveryIssueNeverGetsDiskUsage)
{
    const std::string root = h.addRunner(idle);
    h.fullRefresh();
    // The file is still there but does not parse, which must count as not configured just as a
    // missing file does.
    h.files->remove(root + "/.runner").addFile(root + "/.runner", 10, "not json");

    // The valid measurement from the first refresh is now stale, and the issue must keep it from
    // being shown or taken again.
    h.advance(601);
    vm().rebuildNow();

    EXPECT_EQ(h.snapshot("idle-1").issue, DiscoveryIssue::notConfigured);
    EXPECT_EQ(h.snapshot("idle-1").diskUsage, std::nullopt);
}

TEST_F(RefreshCycleTest, CrashLoopingNeedsTwoRunsAndAFailedLastExit)
{
    struct Row {
        std::int64_t runs;
        int lastExit;
        bool crashLooping;
    };
    // One failed run is not yet a loop, two are. Five runs with a last exit of 0 are not, and a
    // negative exit such as -9 counts as a failure.
    const Row rows[] = {{1, 1, false}, {2, 1, true}, {5, 0, false}, {5, -9, true}};
    h.addRunner(idle);
    for (const Row& row : rows) {
        h.answerLaunchd(idle, std::nullopt, row.runs, row.lastExit);
        h.fullRefresh();
        EXPECT_EQ(h.snapshot(idle.name).crashLooping, row.crashLooping) << row.runs << " runs, exit " << row.lastExit;
    }
}

TEST_F(RefreshCycleTest, AFailedOrUnreadableLaunchdQueryKeepsThePreviousStatus)
{
    h.addRunner(idle);
    // Three runs and a last exit of 1 set crash looping, the status that each failure below must
    // leave in place.
    h.answerLaunchd(idle, std::nullopt, 3, 1);
    h.fullRefresh();
    const std::vector<std::string> print = {"print", "gui/501/" + CoordinatorHarness::labelOf(idle)};
    using Runner = ScriptedCommandRunner;
    // The three kinds are a non-zero exit, a command that cannot start, and a success whose output
    // is not valid UTF-8. If that last output were read, one run with exit 0 would clear the flag,
    // so a flag still set proves it was discarded whole.
    const Runner::Outcome failures[] = {Runner::failure(113, "Could not find service"),
                                        CommandRunnerError::launchFailed(),
                                        Runner::success("state = \xff\xfe running\nruns = 1\nlast exit code = 0\n")};
    for (const auto& failure : failures) {
        h.commands->respond(print, failure);
        h.fullRefresh();
        EXPECT_TRUE(h.snapshot(idle.name).crashLooping);
    }
}

TEST_F(RefreshCycleTest, AFullRefreshWithinFifteenSecondsOfTheLastOneDoesNothing)
{
    h.addRunner(idle);
    h.fullRefresh();
    const auto commandsBefore = h.commands->received().size();
    const auto gitHubBefore = h.gitHub->calls().size();
    // The view model's time moves when it publishes, so an unchanged value shows that a skipped
    // refresh published nothing.
    const Date published = vm().now();

    h.advance(14);
    h.run(vm().fullRefresh());
    EXPECT_EQ(h.commands->received().size(), commandsBefore);
    EXPECT_EQ(h.gitHub->calls().size(), gitHubBefore);
    EXPECT_EQ(vm().now(), published);

    // 14 + 1 makes exactly 15 seconds, so the limit itself already lets a refresh through.
    h.advance(1);
    h.run(vm().fullRefresh());
    EXPECT_GT(h.commands->received().size(), commandsBefore);
    EXPECT_EQ(vm().caches().lastFullRefreshAt, h.clock);
}

TEST_F(RefreshCycleTest, TwoOverlappingFullRefreshesRunTheirPassesOnce)
{
    h.addRunner(idle);
    h.advance(15);
    auto firstRefresh = vm().fullRefresh();
    // Called while the first task is still pending, so it must notice the running refresh rather
    // than go by the time of the last finished one.
    auto secondRefresh = vm().fullRefresh();
    h.run(std::move(firstRefresh));
    h.run(std::move(secondRefresh));

    // One runner needs one launchctl query; a second round of passes would make it two.
    EXPECT_EQ(h.commands->received().size(), 1u);
}

// Records how many launchctl queries had started when the GitHub pass began.
class ObservingGitHubClient : public ScriptedGitHubClient {
public:
    explicit ObservingGitHubClient(std::shared_ptr<ScriptedCommandRunner> commands)
        : commands_(std::move(commands)) {}
    // This is not a coroutine itself: the count is taken as soon as it is called, before the
    // inherited task is handed on.
    QCoro::Task<std::optional<GitHubError>> authStatus(std::string host) override
    {
        commandsAtSignInCheck = commands_->received().size();
        return ScriptedGitHubClient::authStatus(std::move(host));
    }
    // Stays 0 if the sign-in is never checked, so the expected 1 also proves that the GitHub pass
    // ran.
    std::size_t commandsAtSignInCheck = 0;

private:
    std::shared_ptr<ScriptedCommandRunner> commands_;
};

TEST(RefreshCyclePasses, TheLaunchdGitHubAndDiskPassesRunSideBySide)
{
    CoordinatorHarness h;
    auto observer = std::make_shared<ObservingGitHubClient>(h.commands);
    // The observer has to be in place before the collaborators are handed out, hence a view model
    // of the test's own, built afterwards.
    h.gitHub = observer;
    PopoverViewModel vm(h.collaborators(home));
    for (const RunnerSpec& spec : {idle, busy, offline})
        h.addRunner(spec);

    // Had the passes run one after the other, with launchd first, the observer would have counted
    // all three queries.
    h.run(vm.fullRefresh());

    // The GitHub pass began while the first of three launchctl queries was still running.
    EXPECT_EQ(observer->commandsAtSignInCheck, 1u);
    EXPECT_EQ(h.commands->received().size(), 3u);
    EXPECT_EQ(vm.runners().size(), 3u);
}

TEST_F(RefreshCycleTest, TheDiskPassPublishesItsMeasurementsWithoutReordering)
{
    // A runner with an issue ranks before a busy one until the job counts as stuck.
    h.files->addFolder("/Users/me/loose");
    h.addedRoots = {"/Users/me/loose"};
    h.addRunner(busy);
    h.addRunner(offline);
    h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(busy), CoordinatorHarness::gitHubRunner(offline)});
    h.processes->setProcesses({CoordinatorHarness::listener(busy.name, 201), h.worker(busy.name, 202, 201)});
    h.fullRefresh();
    const std::vector<std::string> order = {"loose", busy.name, offline.name};
    auto names = [&] {
        std::vector<std::string> published;
        for (const RunnerSnapshot& runner : vm().runners())
            published.push_back(runner.name);
        return published;
    };
    // The starting order must hold, or the comparison after the disk pass would prove nothing.
    ASSERT_EQ(names(), order);
    addCheckout(offline.name, 8'000'000);
    // 0.01 hours is 36 seconds. After 600 seconds the job is past it and a new ranking could move
    // the busy runner; the same step makes the disk measurements stale.
    h.stuckThresholdHours = 0.01;
    h.advance(600);

    // Runs the disk pass alone: it must fill in the new bytes in the published list without
    // sorting it again.
    h.run(vm().measureStaleDiskUsage());

    EXPECT_EQ(names(), order);
    EXPECT_EQ(h.snapshot(offline.name).diskUsage->checkoutsBytes, 8'000'000);
    EXPECT_FALSE(vm().isMeasuringDisk());
}

TEST_F(RefreshCycleTest, CleanableRunnersAreSortedByReclaimableBytesAndLeaveOutThoseWithNone)
{
    h.addRunner(idle);
    h.addRunner(offline);
    h.addRunner(byHand);
    addCheckout(idle.name, 2'000'000);
    addCheckout(offline.name, 6'000'000);
    // A large file outside the work folder, so a runner can take up much space and still have
    // nothing to clean.
    h.files->addFile(CoordinatorHarness::rootOf(byHand.name) + "/bin/big", 90'000'000); // binaries: not reclaimable

    h.fullRefresh();

    const auto cleanable = vm().cleanableInactiveRunners();
    ASSERT_EQ(cleanable.size(), 2u);
    EXPECT_EQ(cleanable[0].name, offline.name);
    EXPECT_EQ(cleanable[1].name, idle.name);
    // 2,000,000 + 6,000,000; the 90,000,000 bytes of binaries are not part of it.
    EXPECT_EQ(vm().reclaimableBytesTotal(), 8'000'000);
}

TEST_F(RefreshCycleTest, UnregisteredRunnersAreShownOnlyWhileGitHubAnswered)
{
    h.addRunner(idle);
    h.fullRefresh();
    ASSERT_EQ(vm().unregisteredRunners().size(), 1u);

    h.gitHub->setAuthStatus(GitHubError::signedOut());
    h.fullRefresh();

    // The snapshot keeps GitHub's last answer after the sign-out, but the list hides it, since a
    // failed check cannot confirm that the runner is still unregistered.
    EXPECT_EQ(h.snapshot(idle.name).isRegisteredOnGitHub, false);
    EXPECT_TRUE(vm().unregisteredRunners().empty());
}

TEST_F(RefreshCycleTest, SettersNotifyOnlyOnAChange)
{
    int screenSignals = 0;
    int labelSignals = 0;
    QObject::connect(&vm(), &PopoverViewModel::screenChanged, [&] { ++screenSignals; });
    QObject::connect(&vm(), &PopoverViewModel::reinstateLabelsTextChanged, [&] { ++labelSignals; });

    // The popover is the starting screen, so this call changes nothing. Of the three calls the
    // first switch to all runners signals, which makes one.
    vm().setScreen(PopoverViewModel::Screen::popover());
    vm().setScreen(PopoverViewModel::Screen::allRunners());
    vm().setScreen(PopoverViewModel::Screen::allRunners());
    vm().setReinstateLabelsText("gpu");
    vm().setReinstateLabelsText("gpu");

    EXPECT_EQ(screenSignals, 1);
    EXPECT_EQ(labelSignals, 1);
}

} // namespace
} // namespace corvane
