#include "RunnerRules.h"
#include "SnapshotBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::ctl {
namespace {

using test::managedRunner;
using test::testNow;

struct RunnerCase {
    const char* name;
    std::function<void(RunnerSnapshot&)> shape;
    const char* statusText;
    bool manageable;
    bool start;
    bool stopOrRestart;
    bool clean;
};

const RunnerCase runnerCases[] = {
    {"idle under its service", [](RunnerSnapshot&) {}, "Idle", true, false, true, true},
    {"offline under its service", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::offline(); }, "Stopped",
     true, true, false, false},
    {"busy for 3 minutes", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 3)); },
     "Busy · 3 min", true, false, true, false},
    {"busy with a start in the future",
     [](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(testNow() + std::chrono::hours(1)); },
     "Busy · 1 min", true, false, true, false},
    {"started by hand", [](RunnerSnapshot& r) { r.startedByHand = true; }, "Idle · started by hand, not a service",
     false, false, false, false},
    {"without a launch agent", [](RunnerSnapshot& r) { r.launchAgentLabel.reset(); }, "Idle", false, false, false,
     false},
    {"dropped by GitHub keeps the controls of its state", [](RunnerSnapshot& r) { r.isRegisteredOnGitHub = false; },
     "Not registered on GitHub", true, false, true, true},
    {"dropped wins over crash looping",
     [](RunnerSnapshot& r) {
         r.isRegisteredOnGitHub = false;
         r.crashLooping = true;
     },
     "Not registered on GitHub", true, false, true, true},
    {"registration unknown is not dropped", [](RunnerSnapshot& r) { r.isRegisteredOnGitHub.reset(); }, "Idle", true,
     false, true, true},
    {"crash looping idle", [](RunnerSnapshot& r) { r.crashLooping = true; }, "Crash-looping", true, false, true, true},
    {"crash looping wins over an issue",
     [](RunnerSnapshot& r) {
         r.crashLooping = true;
         r.issue = DiscoveryIssue::notConfigured;
     },
     "Crash-looping", false, false, false, false},
    {"folder missing", [](RunnerSnapshot& r) { r.issue = DiscoveryIssue::folderMissing; }, "Folder missing", false,
     false, false, false},
    {"not configured", [](RunnerSnapshot& r) { r.issue = DiscoveryIssue::notConfigured; }, "Not configured", false,
     false, false, false},
    {"another user's listener", [](RunnerSnapshot& r) { r.issue = DiscoveryIssue::notManageable; },
     "Not manageable from here", false, false, false, false},
    {"an issue on a busy runner removes the controls",
     [](RunnerSnapshot& r) {
         r.issue = DiscoveryIssue::needsAccess;
         r.localState = LocalRunnerState::busy(testNow());
     },
     "Needs folder access", false, false, false, false},
};

TEST(RunnerRulesTest, StatusTextAndOffersFollowTheAllRunnersList)
{
    for (const RunnerCase& row : runnerCases) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = managedRunner("mac-1", "1:2");
        row.shape(runner);
        EXPECT_EQ(runnerStatusText(runner, testNow()), row.statusText);
        EXPECT_EQ(isManageable(runner), row.manageable);
        EXPECT_EQ(offersStart(runner), row.start);
        EXPECT_EQ(offersStopOrRestart(runner), row.stopOrRestart);
        EXPECT_EQ(offersClean(runner), row.clean);
    }
}

TEST(RunnerRulesTest, BusyTextUsesTheCompactDurationOfTheJob)
{
    RunnerSnapshot runner = managedRunner("mac-1", "1:2");
    runner.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 125));
    EXPECT_EQ(runnerStatusText(runner, testNow()), "Busy · 2 h");
}

} // namespace
} // namespace corvane::ctl
