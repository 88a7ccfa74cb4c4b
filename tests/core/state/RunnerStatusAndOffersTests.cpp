/*
 * Checks how a RunnerSnapshot turns into the words shown for a runner and into the actions offered
 * on it. Most tests are tables: a row starts from the healthy snapshot of managedRunner, its shape
 * function changes a few fields, and the results of RunnerStatusText and RunnerOffers are compared
 * with the row's expectations. Text and offers are computed by separate calls, so a row pins both
 * and shows where they disagree on purpose. Elapsed times are measured against one fixed instant,
 * and no row depends on what an earlier row did.
 */
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace corvane {
namespace {

// A fixed clock handed to the status text, so durations such as "3 min" or "11 days" come out the
// same whenever the tests run.
const Date testNow = dateFromSecondsSince1970(1772357400.0);

Date minutesBefore(Date date, int minutes)
{
    return date - std::chrono::minutes(minutes);
}

// A runner under its service, idle and registered.
RunnerSnapshot managedRunner()
{
    RunnerSnapshot runner;
    runner.id = "1:2";
    runner.name = "mac-1";
    runner.repoSlug = RepoSlug::make("octo-org", "build-tools");
    runner.rootURL = "/home/ci/actions-runners/mac-1";
    runner.localState = LocalRunnerState::idle();
    // The label is what ties the runner to a service. Rows that reset it expect every control to
    // vanish, even though the state stays idle.
    runner.launchAgentLabel = "actions.runner.octo-org-build-tools.mac-1";
    // This field has three values: true, false for a runner GitHub no longer lists, and empty for
    // not known. Empty must read like true, which the "registration unknown" rows check.
    runner.isRegisteredOnGitHub = true;
    return runner;
}

// One row of the status table. The four flags are positional in the initialisers below, so a new
// field or a changed order silently shifts the meaning of every row.
struct RunnerCase {
    const char* name;
    // Changes a fresh healthy runner in place, so a row names only what differs from it.
    std::function<void(RunnerSnapshot&)> shape;
    const char* statusText;
    bool manageable;
    bool start;
    // One flag covers both actions. It is true for idle and busy runners under a service and false
    // for stopped ones, the reverse of start.
    bool stopOrRestart;
    // Expected only for an idle runner that can be managed: a busy one has a job using its files,
    // and a stopped one is not offered it here either.
    bool clean;
};

// The rows fix an order of precedence for the text: not registered beats crash-looping, which
// beats a discovery issue, which beats the local state. Durations drop their remainder, so 125
// minutes reads "2 h", and a start one hour in the future is raised to "1 min" instead of showing
// a negative time.
const RunnerCase runnerCases[] = {
    {"idle under its service", [](RunnerSnapshot&) {}, "Idle", true, false, true, true},
    {"offline under its service", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::offline(); }, "Stopped",
     true, true, false, false},
    {"offline for eleven days",
     [](RunnerSnapshot& r) {
         r.localState = LocalRunnerState::offline();
         // 24 * 11 + 5 is 269 hours, or 11 days and 5 hours. The extra 5 hours show that the count
         // is cut to whole days.
         r.offlineSince = testNow - std::chrono::hours(24 * 11 + 5);
     },
     "Stopped · offline 11 days", true, true, false, false},
    {"busy for 3 minutes", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(minutesBefore(testNow, 3)); },
     "Busy · 3 min", true, false, true, false},
    {"busy for two hours and five minutes",
     [](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(minutesBefore(testNow, 125)); }, "Busy · 2 h", true,
     false, true, false},
    {"busy with a start in the future",
     [](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(testNow + std::chrono::hours(1)); },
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
         // The text comes from the crash loop, but the issue still takes away all controls, so the
         // two must not be derived from one another.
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
         // Without the issue this busy runner would be manageable and offer stop or restart, so
         // the expected falses come from the issue alone.
         r.localState = LocalRunnerState::busy(testNow);
     },
     "Needs folder access", false, false, false, false},
};

TEST(RunnerStatusAndOffers, StatusTextAndOffersFollowTheAllRunnersList)
{
    for (const RunnerCase& row : runnerCases) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because shape changes it and a leftover field would leak into
        // the next row.
        RunnerSnapshot runner = managedRunner();
        row.shape(runner);
        EXPECT_EQ(RunnerStatusText::allRunnersStatus(runner, testNow), row.statusText);
        EXPECT_EQ(RunnerOffers::isManageable(runner), row.manageable);
        EXPECT_EQ(RunnerOffers::offersStart(runner), row.start);
        EXPECT_EQ(RunnerOffers::offersStopOrRestart(runner), row.stopOrRestart);
        EXPECT_EQ(RunnerOffers::offersClean(runner), row.clean);
    }
}

// The stuck suffix depends on a threshold given by the caller. Three busy hours against 2.0 add
// "stuck", while the same three hours without a threshold do not.
TEST(RunnerStatusAndOffers, AJobPastTheStuckThresholdSaysSoInWords)
{
    struct Row {
        const char* name;
        double busyHours;
        std::optional<double> thresholdHours;
        const char* statusText;
    };
    const Row rows[] = {
        {"past the threshold", 3, 2.0, "Busy · 3 h · stuck"},
        {"under the threshold", 1, 2.0, "Busy · 1 h"},
        {"no threshold given", 3, std::nullopt, "Busy · 3 h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = managedRunner();
        // Hours become whole seconds before the subtraction, so 3 gives 10800. Fractions of an
        // hour work too, down to one second.
        runner.localState = LocalRunnerState::busy(testNow - std::chrono::seconds(static_cast<int>(row.busyHours * 3600)));
        EXPECT_EQ(RunnerStatusText::allRunnersStatus(runner, testNow, row.thresholdHours), row.statusText);
    }
}

TEST(RunnerStatusAndOffers, TheInactiveCleanSparesTheWorkFilesOfARunnerThatCannotBePaused)
{
    using Sections = std::set<CleanupSection>;
    const Sections work = {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp};
    const Sections logs = {CleanupSection::oldLogs};
    struct Row {
        const char* name;
        std::function<void(RunnerSnapshot&)> shape;
        bool cannotBePaused;
        // The sections expected when old logs are not asked for. An empty set means the work files
        // are spared altogether.
        Sections withoutLogs;
    };
    // Being paused needs a service that can be stopped. A runner that is up without one could take
    // a job during the clean, so its checkouts, tool cache and temp files are left alone.
    const Row rows[] = {
        {"idle under its service", [](RunnerSnapshot&) {}, false, work},
        {"stopped", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::offline(); }, false, work},
        {"started by hand and running", [](RunnerSnapshot& r) { r.startedByHand = true; }, true, {}},
        {"running without a service", [](RunnerSnapshot& r) { r.launchAgentLabel.reset(); }, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = managedRunner();
        row.shape(runner);
        EXPECT_EQ(RunnerOffers::cannotBePaused(runner), row.cannotBePaused);
        EXPECT_EQ(RunnerOffers::inactiveCleanSections(runner, false), row.withoutLogs);
        // Asking for logs only adds the log section. It is added even for a runner that cannot be
        // paused, whose result is then the logs and nothing else.
        Sections withLogs = row.withoutLogs;
        withLogs.insert(logs.begin(), logs.end());
        EXPECT_EQ(RunnerOffers::inactiveCleanSections(runner, true), withLogs);
    }
    // The limit follows rounding to whole megabytes: 499,999 bytes round down to 0 MB and 500,000
    // round up to 1 MB, so a clean is never offered for an amount shown as zero.
    EXPECT_FALSE(RunnerOffers::worthCleaning(499'999)) << "reads 0 MB";
    EXPECT_TRUE(RunnerOffers::worthCleaning(500'000)) << "reads 1 MB";
}

struct StateCase {
    const char* name;
    LocalRunnerState state;
    const char* word;
    bool stopNeedsAcknowledgement;
    bool removable;
};

TEST(RunnerStatusAndOffers, TheLocalStateNamesTheStateAndGuardsItsJob)
{
    const StateCase rows[] = {
        {"busy", LocalRunnerState::busy(testNow), "Busy", true, false},
        {"idle", LocalRunnerState::idle(), "Idle", false, true},
        {"offline", LocalRunnerState::offline(), "Stopped", false, true},
    };
    for (const StateCase& row : rows) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = managedRunner();
        runner.localState = row.state;
        EXPECT_EQ(RunnerStatusText::stateWord(row.state), row.word);
        // The second argument tells whether the action is a start. Only stopping a busy runner
        // needs the acknowledgement, as the job would be lost.
        EXPECT_EQ(RunnerOffers::needsBusyJobAcknowledgement(runner, false), row.stopNeedsAcknowledgement);
        EXPECT_FALSE(RunnerOffers::needsBusyJobAcknowledgement(runner, true)) << "starting fails no job";
        EXPECT_EQ(RunnerOffers::allowsRemoval(runner), row.removable);
    }
}

struct HintCase {
    const char* name;
    std::function<void(RunnerSnapshot&)> shape;
    const char* hint;
};

// The hint has its own precedence: not registered, then started by hand, then the local state. An
// empty registration again counts as registered.
TEST(RunnerStatusAndOffers, TheCleanInactiveHintSaysWhatTheCleanDoesToTheRunner)
{
    const HintCase rows[] = {
        {"idle", [](RunnerSnapshot&) {}, "Idle · checkouts, tool cache, temp"},
        {"stopped", [](RunnerSnapshot& r) { r.localState = LocalRunnerState::offline(); },
         "Stopped · stays stopped after the clean"},
        {"started by hand, even when stopped",
         [](RunnerSnapshot& r) {
             r.startedByHand = true;
             // Offline alone would give the "Stopped" hint, so this row proves that started by
             // hand is looked at first.
             r.localState = LocalRunnerState::offline();
         },
         "Run by hand · cleaned only while it is off"},
        {"dropped wins over started by hand",
         [](RunnerSnapshot& r) {
             r.isRegisteredOnGitHub = false;
             r.startedByHand = true;
         },
         "Not registered · or Remove it instead"},
        {"registration unknown is not dropped", [](RunnerSnapshot& r) { r.isRegisteredOnGitHub.reset(); },
         "Idle · checkouts, tool cache, temp"},
    };
    for (const HintCase& row : rows) {
        SCOPED_TRACE(row.name);
        RunnerSnapshot runner = managedRunner();
        row.shape(runner);
        EXPECT_EQ(RunnerStatusText::cleanInactiveHint(runner), row.hint);
    }
}

TEST(RunnerStatusAndOffers, ReviewAndCleanIsOfferedFromOneHundredMegabytes)
{
    // The limit is inclusive and counted in decimal megabytes: 99,999,999 bytes are refused and
    // 100,000,000 are accepted.
    const std::pair<std::int64_t, bool> rows[] = {{0, false}, {99'999'999, false}, {100'000'000, true}, {5'000'000'000, true}};
    for (const auto& [bytes, offered] : rows)
        EXPECT_EQ(RunnerOffers::offersReviewAndClean(bytes), offered) << bytes;
}

} // namespace
} // namespace corvane
