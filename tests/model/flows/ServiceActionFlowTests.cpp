// The service action flow alone, over a scripted launchctl or systemctl: what it runs and the
// outcome it reports.
#include "AsyncTest.h"
#include "FlowCollaborators.h"
#include "TableCases.h"

#include "model/flows/ServiceActionFlow.h"
#include "services/SystemdServiceManager.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;
using Action = coordinator::ServiceAction;
using Outcome = ScriptedCommandRunner::Outcome;

const RunnerSpec runner{"build-mac-1", 7};
// The same lists script the answers and serve as the expected commands; both come from the runner
// spec, as does the label that the launchd tests put on the snapshot.
const Arguments stop = FlowCollaborators::stopArguments(runner);
const Arguments start = FlowCollaborators::startArguments(runner);

RunnerSnapshot serviceRunner(const std::string& name, const std::string& label)
{
    RunnerSnapshot snapshot = RunnerSnapshot::stub("1:" + name, name, LocalRunnerState::idle(), false);
    snapshot.rootURL = FlowCollaborators::rootOf(name);
    // The label is what gives a snapshot its service. The systemd tests put a unit name in the
    // same field.
    snapshot.launchAgentLabel = label;
    return snapshot;
}

// Leaves out the last argument, the check of whether the action is still wanted; the lifetime test
// calls the flow directly to pass one.
flows::ServiceActionOutcome perform(std::shared_ptr<const CoordinatorCollaborators> c, RunnerSnapshot snapshot,
                                    Action action)
{
    return awaitTask(flows::performServiceAction(std::move(c), std::move(snapshot), action));
}

struct LaunchdRow {
    const char* name;
    Action action;
    // Scripted even where the action sends no stop; which commands really went out is told by the
    // commands field.
    Outcome stopOutcome;
    Outcome startOutcome;
    std::vector<Arguments> commands;
    Banner banner;
    bool done;
};
CORVANE_TABLE_CASE_PRINTS(LaunchdRow, row.name)

class ServiceActionFlowTest : public ::testing::TestWithParam<LaunchdRow> {};

TEST_P(ServiceActionFlowTest, RunsItsStepsAndSaysWhetherTheyDidWhatWasAsked)
{
    const LaunchdRow& row = GetParam();
    FlowCollaborators m;
    m.commands->respond(stop, row.stopOutcome);
    m.commands->respond(start, row.startOutcome);

    const auto outcome = perform(m.completed(), serviceRunner(runner.name, FlowCollaborators::labelOf(runner)), row.action);

    EXPECT_EQ(m.commands->receivedArguments(), row.commands);
    EXPECT_EQ(outcome.banner, row.banner);
    EXPECT_EQ(outcome.done, row.done);
}

const auto exits0 = ScriptedCommandRunner::success();
const auto exits5 = ScriptedCommandRunner::failure(5, "Boot-out failed: 5: Input/output error");
// Ends up as a completed stop, since a service that is not loaded is already stopped. Exit 5
// above, with a different message, is a failure.
const auto notLoaded = ScriptedCommandRunner::failure(3, "Boot-out failed: 3: No such process");
const auto timedOut = ScriptedCommandRunner::timedOut();
// There is no exit code, as the process never started; the attempt is still recorded among the
// commands.
const auto cannotLaunch = CommandRunnerError::launchFailed();

// A failed restart is reported as a restart whichever step failed, so the banner does not tell the
// steps apart, but the commands do: only the stop when that failed, both when the start did. No
// start is sent after a failed stop.
INSTANTIATE_TEST_SUITE_P(
    Launchd, ServiceActionFlowTest,
    ::testing::Values(
        LaunchdRow{"stop", Action::stop, exits0, exits0, {stop}, {"build-mac-1: stop completed.", false}, true},
        LaunchdRow{"start", Action::start, exits0, exits0, {start}, {"build-mac-1: start completed.", false}, true},
        LaunchdRow{"restart", Action::restart, exits0, exits0, {stop, start},
                   {"build-mac-1: restart completed.", false}, true},
        LaunchdRow{"stopOfAServiceNotLoaded", Action::stop, notLoaded, exits0, {stop},
                   {"build-mac-1: stop completed.", false}, true},
        LaunchdRow{"stopExitingNonZero", Action::stop, exits5, exits0, {stop}, {"Failed to stop build-mac-1.", true},
                   false},
        LaunchdRow{"stopTimedOut", Action::stop, timedOut, exits0, {stop}, {"Failed to stop build-mac-1.", true}, false},
        LaunchdRow{"startExitingNonZero", Action::start, exits0, exits5, {start},
                   {"Failed to start build-mac-1.", true}, false},
        LaunchdRow{"startTimedOut", Action::start, exits0, timedOut, {start}, {"Failed to start build-mac-1.", true},
                   false},
        LaunchdRow{"restartWhoseStopFailsStartsNothing", Action::restart, exits5, exits0, {stop},
                   {"Failed to restart build-mac-1.", true}, false},
        LaunchdRow{"restartWhoseStartTimesOut", Action::restart, exits0, timedOut, {stop, start},
                   {"Failed to restart build-mac-1.", true}, false},
        LaunchdRow{"stopThatCannotBeLaunched", Action::stop, cannotLaunch, exits0, {stop},
                   {"Failed to stop build-mac-1.", true}, false}),
    [](const ::testing::TestParamInfo<LaunchdRow>& row) { return std::string(row.param.name); });

TEST(ServiceActionFlowLifetime, ARestartWhoseRequesterWentAwayAfterTheStopStartsNothing)
{
    FlowCollaborators m;

    // The last argument holds true until a first command has been recorded. For a restart that
    // lets the stop through and withdraws the request before the start.
    const auto outcome = awaitTask(flows::performServiceAction(
        m.completed(), serviceRunner(runner.name, FlowCollaborators::labelOf(runner)), Action::restart,
        [&m] { return m.commands->received().empty(); }));

    EXPECT_EQ(m.commands->receivedArguments(), std::vector<Arguments>{stop});
    EXPECT_FALSE(outcome.done);
}

TEST(ServiceActionFlowRefusal, ARunnerWithoutAServiceRunsNothing)
{
    FlowCollaborators m;
    RunnerSnapshot bare = serviceRunner("bare-1", "unused");
    bare.launchAgentLabel.reset();

    const auto outcome = perform(m.completed(), bare, Action::start);

    EXPECT_TRUE(m.commands->received().empty());
    EXPECT_EQ(outcome.banner, (Banner{"bare-1 has no LaunchAgent service.", true}));
    EXPECT_FALSE(outcome.done);
    // The refusal can be asked for without running the flow, so both must give the same banner;
    // with a label, whatever its text, there is none.
    EXPECT_EQ(flows::serviceActionRefusal(bare), outcome.banner);
    EXPECT_EQ(flows::serviceActionRefusal(serviceRunner("mac-1", "label")), std::nullopt);
}

// A system unit, acted on by a user who is not root.
const std::string unit = "actions.runner.octo-app.linux-1.service";

struct SystemdRow {
    const char* name;
    Action action;
    Outcome stopOutcome;
    Banner banner;
    bool done;
};
CORVANE_TABLE_CASE_PRINTS(SystemdRow, row.name)

class SystemdServiceActionFlowTest : public ::testing::TestWithParam<SystemdRow> {};

TEST_P(SystemdServiceActionFlowTest, AFailureForWantOfAnAdministratorGivesTheCommand)
{
    const SystemdRow& row = GetParam();
    FlowCollaborators m;
    CoordinatorCollaborators c = m.build();
    // Only the service manager is replaced, and before the collaborators are shared as const. The
    // lookup resolves any name to userID.
    c.serviceManager = std::make_shared<const SystemdServiceManager>(
        SystemdPlaces{"/usr/bin/systemctl", "/etc/systemd/system", home + "/.config/systemd/user", std::nullopt}, userID,
        [](const std::string&) { return std::optional<std::uint32_t>(userID); });
    // Matched without --user, so the answer is for a command to the system manager. A restart uses
    // it as well, as its first step is this stop.
    m.commands->respond({"stop", unit}, row.stopOutcome);

    const auto outcome = perform(std::make_shared<const CoordinatorCollaborators>(std::move(c)),
                                 serviceRunner("linux-1", unit), row.action);

    EXPECT_EQ(outcome.banner, row.banner);
    EXPECT_EQ(outcome.done, row.done);
}

// Serves stop and restart alike: a restart refused at its stop advises the single command sudo
// systemctl restart, not the two steps.
const auto refused = ScriptedCommandRunner::failure(4, "Failed to stop " + unit + ": Interactive authentication required.");

// A timeout over launchd is a plain failure, yet on a system unit it counts as a missing
// administrator, because systemctl can sit waiting for a password that nobody enters. Exit 5 also
// depends on the service manager: here, with the message that the unit is not loaded, it is a
// completed stop, where launchctl's exit 5 above is a failure.
INSTANTIATE_TEST_SUITE_P(
    SystemUnit, SystemdServiceActionFlowTest,
    ::testing::Values(
        SystemdRow{"stopRefused", Action::stop, refused,
                   {"Failed to stop linux-1: it needs an administrator. Run this in a terminal:", true,
                    "sudo systemctl stop " + unit},
                   false},
        SystemdRow{"restartRefused", Action::restart, refused,
                   {"Failed to restart linux-1: it needs an administrator. Run this in a terminal:", true,
                    "sudo systemctl restart " + unit},
                   false},
        SystemdRow{"stopTimedOutWaitingForAnAnswer", Action::stop, timedOut,
                   {"Failed to stop linux-1: it needs an administrator. Run this in a terminal:", true,
                    "sudo systemctl stop " + unit},
                   false},
        SystemdRow{"stopOfAUnitSystemdHasNotLoadedCountsAsStopped", Action::stop,
                   ScriptedCommandRunner::failure(5, "Failed to stop " + unit + ": Unit " + unit + " not loaded."),
                   {"linux-1: stop completed.", false}, true}),
    [](const ::testing::TestParamInfo<SystemdRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane
