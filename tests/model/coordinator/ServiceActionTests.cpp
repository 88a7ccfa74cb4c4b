/*
 * Runs stop, start and restart through the view model against scripted launchctl outcomes and
 * checks the commands, the banner, the screen, the progress flag and whether the list was rebuilt.
 * One table covers a runner with a service: each row scripts both outcomes, and the test body
 * performs the action and compares the results. Two separate tests cover a runner without a
 * service, which ends before any command, and a start with no LaunchAgents folder.
 */
#include "CoordinatorHarness.h"
#include "TableCases.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;
using Action = PopoverViewModel::ServiceAction;

const RunnerSpec launchdRunner{"build-mac-1", 7};
// These lists are both the key under which an outcome is scripted and the commands a row expects.
// They are built from launchdRunner, so they must stay below it.
const Arguments stop = CoordinatorHarness::stopArguments(launchdRunner);
const Arguments start = CoordinatorHarness::startArguments(launchdRunner);

// Both outcomes are always scripted, even when the action runs only one of them; the unused one is
// exits0. The expected commands are in order, so a restart cut short by its stop lists the stop
// alone.
struct ServiceRow {
    const char* name;
    Action action;
    ScriptedCommandRunner::Outcome stopOutcome;
    ScriptedCommandRunner::Outcome startOutcome;
    std::vector<Arguments> commands;
    PopoverViewModel::ResultBanner banner;
    // True when the action succeeded: a failed action leaves the list as it was.
    bool rebuilt;
};
CORVANE_TABLE_CASE_PRINTS(ServiceRow, row.name)

class ServiceActionTest : public ::testing::TestWithParam<ServiceRow> {};

TEST_P(ServiceActionTest, RunsItsPlansAndEndsWithItsBannerOnThePopover)
{
    const ServiceRow& row = GetParam();
    CoordinatorHarness h;
    h.addRunner(launchdRunner);
    h.fullRefresh();
    const RunnerSnapshot snapshot = h.snapshot(launchdRunner.name);
    h.viewModel().setScreen(PopoverViewModel::Screen::serviceActionConfirm(snapshot, row.action));
    h.commands->respond(stop, row.stopOutcome);
    h.commands->respond(start, row.startOutcome);
    // Commands up to here belong to the refresh and are cut off before the comparison.
    const auto before = h.commands->received().size();
    std::vector<bool> flags;
    // Records the flag's value at each change, so a flag that never rose, never fell or flickered
    // would give a list other than true, false.
    QObject::connect(&h.viewModel(), &PopoverViewModel::actionInProgressChanged,
                     [&] { flags.push_back(h.viewModel().actionInProgress()); });
    // Separates the clock from the time of the last refresh; without this step the two would be
    // equal even if the action rebuilt nothing.
    h.advance(1);

    h.run(h.viewModel().performServiceAction(snapshot, row.action));

    const auto all = h.commands->receivedArguments();
    EXPECT_EQ(std::vector<Arguments>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.commands);
    EXPECT_EQ(h.viewModel().resultBanner(), row.banner);
    EXPECT_EQ(h.viewModel().screen(), PopoverViewModel::Screen::popover());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.viewModel().now() == h.clock, row.rebuilt);
}

const auto exits0 = ScriptedCommandRunner::success();
// A real failure: the service may still be running, so a stop fails and a restart never reaches
// its start.
const auto exits5 = ScriptedCommandRunner::failure(5, "Boot-out failed: 5: Input/output error");
// Codes 3 and 113 both mean there was no loaded service to stop. A stop then counts as completed,
// and a restart carries on with its start.
const auto notLoaded = ScriptedCommandRunner::failure(3, "Boot-out failed: 3: No such process");
const auto cannotFind = ScriptedCommandRunner::failure(113, "Boot-out failed: 113: Could not find specified service");
// An error in place of an exit code: the command never ran. It gives the same banners as a failing
// exit.
const auto cannotLaunch = CommandRunnerError::launchFailed();

// A failed restart is reported as a restart, whichever half failed. With exits5 for the stop the
// commands are just the stop; with exits5 for the start they are stop, then start; both end with
// "Failed to restart build-mac-1."
INSTANTIATE_TEST_SUITE_P(
    All, ServiceActionTest,
    ::testing::Values(
        ServiceRow{"stop", Action::stop, exits0, exits0, {stop}, {"build-mac-1: stop completed.", false}, true},
        ServiceRow{"start", Action::start, exits0, exits0, {start}, {"build-mac-1: start completed.", false}, true},
        ServiceRow{"restart", Action::restart, exits0, exits0, {stop, start},
                   {"build-mac-1: restart completed.", false}, true},
        ServiceRow{"stopExitingNonZero", Action::stop, exits5, exits0, {stop}, {"Failed to stop build-mac-1.", true},
                   false},
        ServiceRow{"stopOfAServiceNotLoaded", Action::stop, notLoaded, exits0, {stop},
                   {"build-mac-1: stop completed.", false}, true},
        ServiceRow{"stopOfAServiceLaunchdCannotFind", Action::stop, cannotFind, exits0, {stop},
                   {"build-mac-1: stop completed.", false}, true},
        ServiceRow{"stopTimedOut", Action::stop, ScriptedCommandRunner::timedOut(), exits0, {stop},
                   {"Failed to stop build-mac-1.", true}, false},
        ServiceRow{"startExitingNonZero", Action::start, exits0, exits5, {start}, {"Failed to start build-mac-1.", true},
                   false},
        ServiceRow{"startTimedOut", Action::start, exits0, ScriptedCommandRunner::timedOut(), {start},
                   {"Failed to start build-mac-1.", true}, false},
        ServiceRow{"restartWhoseStopExitsNonZero", Action::restart, exits5, exits0, {stop},
                   {"Failed to restart build-mac-1.", true}, false},
        ServiceRow{"restartOfAServiceNotLoaded", Action::restart, notLoaded, exits0, {stop, start},
                   {"build-mac-1: restart completed.", false}, true},
        ServiceRow{"restartWhoseStartExitsNonZero", Action::restart, exits0, exits5, {stop, start},
                   {"Failed to restart build-mac-1.", true}, false},
        ServiceRow{"stopCannotLaunch", Action::stop, cannotLaunch, exits0, {stop},
                   {"Failed to stop build-mac-1.", true}, false},
        ServiceRow{"restartWhoseStopCannotLaunch", Action::restart, cannotLaunch, exits0, {stop},
                   {"Failed to restart build-mac-1.", true}, false},
        ServiceRow{"restartWhoseStartCannotLaunch", Action::restart, exits0, cannotLaunch, {stop, start},
                   {"Failed to restart build-mac-1.", true}, false}),
    [](const ::testing::TestParamInfo<ServiceRow>& row) { return std::string(row.param.name); });

TEST(ServiceActionWithoutService, ARunnerWithoutALaunchAgentRunsNothing)
{
    CoordinatorHarness h;
    const RunnerSpec bare{"bare-1", 8, "octo/app", false};
    h.addRunner(bare);
    // The runner has no plist to be found by, so its folder is added by hand before the refresh.
    h.addedRoots = {CoordinatorHarness::rootOf(bare.name)};
    h.fullRefresh();
    int flagChanges = 0;
    QObject::connect(&h.viewModel(), &PopoverViewModel::actionInProgressChanged, [&] { ++flagChanges; });
    // A screen other than the popover, so the check below shows that even a refused action returns
    // there.
    h.viewModel().setScreen(PopoverViewModel::Screen::allRunners());
    const auto before = h.commands->received().size();

    h.run(h.viewModel().performServiceAction(h.snapshot(bare.name), Action::start));

    EXPECT_EQ(h.commands->received().size(), before);
    EXPECT_EQ(h.viewModel().resultBanner(), (PopoverViewModel::ResultBanner{"bare-1 has no LaunchAgent service.", true}));
    EXPECT_EQ(h.viewModel().screen(), PopoverViewModel::Screen::popover());
    // The action is turned down before it begins, so the progress flag never changes, not even
    // briefly.
    EXPECT_EQ(flagChanges, 0);
}

TEST(ServiceActionWithoutLaunchAgentsFolder, StartUsesThePlistUnderTheHomeFolder)
{
    CoordinatorHarness h(false);
    // The snapshot is made by hand and never refreshed, so the label set below is all that ties it
    // to a service.
    RunnerSnapshot snapshot = RunnerSnapshot::stub("1:2", "mac-1", LocalRunnerState::offline(), false);
    snapshot.launchAgentLabel = "actions.runner.octo-app.mac-1";

    h.run(h.viewModel().performServiceAction(snapshot, Action::start));

    // The plist's path is built from the label: the home folder, then Library/LaunchAgents, then
    // the label with .plist added. The domain gui/501 is the login session of the user with ID
    // 501.
    EXPECT_EQ(h.commands->receivedArguments().back(),
              (Arguments{"bootstrap", "gui/501", "/Users/me/Library/LaunchAgents/actions.runner.octo-app.mac-1.plist"}));
    EXPECT_EQ(h.commands->received().back().executableURL, "/bin/launchctl");
}

} // namespace
} // namespace corvane
