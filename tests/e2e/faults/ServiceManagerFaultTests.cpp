// launchctl misbehaving on a simulated machine: exiting non-zero, printing text that is not UTF-8,
// missing; and a machine with neither launchctl nor gh. The refresh keeps what it knew, each action
// ends with the banner its failure gives, and a clean that cannot stop a runner deletes nothing.

#include "FaultSeams.h"
#include "TreeInventory.h"
#include "TableCases.h"
#include "model/CoordinatorCaches.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using Banner = PopoverViewModel::ResultBanner;
using Action = PopoverViewModel::ServiceAction;

// Gives two lower-case digits for each byte, the high half first: the byte 0xff becomes "ff" and a
// tab becomes "09".
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are read as unsigned char because a signed 0xff would be -1, and its shift would
    // index before the start of the digits.
    for (unsigned char byte : bytes)
        text += {digits[byte >> 4], digits[byte & 15]};
    return text;
}

// The cache is keyed by the runner's id, so the name is first resolved through the current
// snapshot. The status comes back by value, so a copy kept by a test does not change with a later
// refresh.
std::optional<LaunchdStatus> cachedStatus(CoordinatorOnMachine& m, const std::string& name)
{
    return CoordinatorCaches::lookUp(m.viewModel().caches().launchdStatus, m.snapshot(name).id);
}

std::size_t launchctlRuns(const CoordinatorOnMachine& m, const std::string& subcommand)
{
    // The tool is matched by file name alone, in whatever folder it lies. The check for empty
    // arguments must come before front(), which is undefined on an empty list.
    return std::count_if(m.commands().begin(), m.commands().end(), [&](const CommandSpec& spec) {
        return spec.executableURL.filename() == "launchctl" && !spec.arguments.empty()
            && spec.arguments.front() == subcommand;
    });
}

// A fault of the launchctl the application runs.
using LaunchctlFault = std::function<void(FaultyTool&)>;

// The lambda copies its captures, since it is called long after this function has returned. A row
// that must fail one subcommand only passes its name in `only`: "print" for the status query,
// "bootout" for the stop.
LaunchctlFault exitingWith(int code, const std::string& error, const std::string& only = "")
{
    return [=](FaultyTool& tool) {
        tool.misbehave({{"matchSuffix", only}, {"exitCode", code}, {"stderr", error + "\n"}});
    };
}

// What a lenient decoder would read as a crash-looping service that is not running.
const LaunchctlFault printingTextThatIsNotUTF8 = [](FaultyTool& tool) {
    // The bytes ff and fe occur in no valid UTF-8 text. Everything around them is well formed, so
    // a decoder that merely replaced them would still find the state, the nine runs and the exit
    // code.
    const std::string text = "gui/0/x = {\n\tstate = not running\n\truns = 9\n\tlast exit code = 1\n"
                             "\tprogram = /Users/\xff\xfe/runsvc.sh\n}\n";
    // The exit code is 0, so the text is the only sign that something is wrong. It is handed over
    // as hex digits, which are plain ASCII and carry the invalid bytes unchanged.
    tool.misbehave({{"matchSuffix", "print"}, {"exitCode", 0}, {"stdoutHex", hex(text)}});
};

// Takes the tool away from a machine that has already used it, unlike the launchctlMissing seam,
// which is set before the machine is built.
const LaunchctlFault missing = [](FaultyTool& tool) { tool.remove(); };

// One row for the two suites that differ only in how launchctl fails. GoogleTest builds test names
// from `name`, so it must be unique in its table and hold only letters, digits and underscores.
struct FaultRow {
    const char* name;
    LaunchctlFault fault;
};
CORVANE_TABLE_CASE_PRINTS(FaultRow, row.name)

template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

class LaunchctlFailingItsStatusQuery : public ::testing::TestWithParam<FaultRow> {};

// Works in three steps: let a healthy launchctl fill the cache, break it, then refresh once more
// and compare.
TEST_P(LaunchctlFailingItsStatusQuery, LeavesThePreviousStatusInTheCache)
{
    // The seams are declared before the machine, so they are destroyed after it. The flag has to
    // be set before options() is called to build the machine.
    FaultSeams seams;
    seams.faultyLaunchctl = true;
    CoordinatorOnMachine m("idle", seams.options());
    // Waits for a status with a pid and a runner not taken as started by hand, so that the
    // comparison starts from a settled state. The assertion also guards the dereference below.
    ASSERT_TRUE(m.refreshUntil([&] {
        return cachedStatus(m, "mac-1") && cachedStatus(m, "mac-1")->pid && m.snapshot("mac-1").localState.isIdle()
            && !m.snapshot("mac-1").startedByHand;
    })) << m.describe();
    const LaunchdStatus before = *cachedStatus(m, "mac-1");

    GetParam().fault(seams.launchctl());
    m.fullRefresh();

    // Fails both when the refresh drops the entry and when it replaces it with something read from
    // the faulty answer.
    EXPECT_EQ(cachedStatus(m, "mac-1"), before);
    const RunnerSnapshot& runner = m.snapshot("mac-1");
    EXPECT_TRUE(runner.localState.isIdle()) << m.describe();
    EXPECT_FALSE(runner.startedByHand);
    // This would turn true if the nine runs and exit code 1 of the undecodable text were believed.
    EXPECT_FALSE(runner.crashLooping);
    EXPECT_EQ(runner.issue, std::nullopt);
    // An unchanged cache proves little if launchctl was not asked again, so more than one status
    // query is required. It is a lower bound because the number of refreshes before the fault is
    // not fixed.
    EXPECT_GE(launchctlRuns(m, "print"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LaunchctlFailingItsStatusQuery,
                         ::testing::Values(FaultRow{"exitingNonZero", exitingWith(1, "Bad request.", "print")},
                                           FaultRow{"printingTextThatIsNotUTF8", printingTextThatIsNotUTF8},
                                           FaultRow{"missing", missing}),
                         rowName<FaultRow>);

struct ActionRow {
    const char* name;
    LaunchctlFault fault;
    Action action;
    Banner banner;
    std::size_t startRuns; // launchctl bootstrap runs the action asked for
};
CORVANE_TABLE_CASE_PRINTS(ActionRow, row.name)

class LaunchctlFailingAServiceAction : public ::testing::TestWithParam<ActionRow> {};

// The runner is idle when the tool breaks, so the action starts from a known state and its failed
// stop is the only thing that can go wrong.
TEST_P(LaunchctlFailingAServiceAction, EndsWithTheBannerOfItsFailure)
{
    const ActionRow& row = GetParam();
    FaultSeams seams;
    seams.faultyLaunchctl = true;
    CoordinatorOnMachine m("idle", seams.options());
    ASSERT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isIdle(); })) << m.describe();
    row.fault(seams.launchctl());

    m.run(m.viewModel().performServiceAction(m.snapshot("mac-1"), row.action));

    EXPECT_EQ(m.viewModel().resultBanner(), row.banner);
    EXPECT_EQ(launchctlRuns(m, "bootstrap"), row.startRuns);
    // A failed action must still clear the busy flag and leave the popover showing, or the user
    // could not try again.
    EXPECT_FALSE(m.viewModel().actionInProgress());
    EXPECT_EQ(m.viewModel().screen(), PopoverViewModel::Screen::popover());
    EXPECT_TRUE(m.snapshot("mac-1").localState.isIdle()) << "the service was never stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LaunchctlFailingAServiceAction,
    ::testing::Values(
        // A run that exits non-zero has not done what was asked; a restart then does not start.
        ActionRow{"stopExitingNonZero", exitingWith(5, "Boot-out failed: 5: Input/output error"), Action::stop,
                  {"Failed to stop mac-1.", true}, 0},
        ActionRow{"restartExitingNonZero", exitingWith(5, "Boot-out failed: 5: Input/output error"), Action::restart,
                  {"Failed to restart mac-1.", true}, 0},
        ActionRow{"stopWithLaunchctlMissing", missing, Action::stop, {"Failed to stop mac-1.", true}, 0},
        // The start is not tried once the stop could not run.
        ActionRow{"restartWithLaunchctlMissing", missing, Action::restart, {"Failed to restart mac-1.", true}, 0}),
    rowName<ActionRow>);

class LaunchctlFailingToStopForAClean : public ::testing::TestWithParam<FaultRow> {};

TEST_P(LaunchctlFailingToStopForAClean, SkipsTheRunnerAndDeletesNothing)
{
    FaultSeams seams;
    seams.faultyLaunchctl = true;
    CoordinatorOnMachine m(machineOf({runnerNamed("web-1")}), seams.options());
    PopoverViewModel& vm = m.viewModel();
    // Waits for exactly one runner on offer, because the clean below is given this same list and
    // an empty one would delete nothing for the wrong reason.
    ASSERT_TRUE(m.refreshUntil([&] { return vm.cleanableInactiveRunners().size() == 1; })) << m.describe();
    // Taken after the refreshes have settled, so files that come and go while the machine starts
    // do not count as removed.
    const TreeInventory before = TreeInventory::of(m.sandbox().paths().home());
    GetParam().fault(seams.launchctl());

    // All four sections are asked for, so nothing survives merely because it was left out of the
    // request.
    m.run(vm.clean(vm.cleanableInactiveRunners(), {CleanupSection::checkouts, CleanupSection::toolCache,
                                                   CleanupSection::actionsAndTemp, CleanupSection::oldLogs}));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Skipped web-1 because runner did not stop cleanly.", true}));
    // Checks the remover's record, while the inventory below checks the disk, so a deletion that
    // went round the remover would show there.
    EXPECT_EQ(seams.remover().cleanupAttempts().size(), 0u);
    EXPECT_EQ(launchctlRuns(m, "bootstrap"), 0u) << "a runner the clean did not stop is not started";
    const auto removed = TreeInventory::of(m.sandbox().paths().home()).removedSince(before);
    // Items in this user's launchdServices folder may go; any other loss in the home folder fails.
    // Comparing with an empty vector makes a failure print the paths.
    EXPECT_EQ(outside(removed, {m.sandbox().paths().launchdServices(::getuid())}), std::vector<fs::path>{});
    EXPECT_FALSE(vm.actionInProgress());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LaunchctlFailingToStopForAClean,
    ::testing::Values(FaultRow{"exitingNonZero", exitingWith(5, "Boot-out failed: 5: Input/output error", "bootout")},
                      FaultRow{"missing", missing}),
    rowName<FaultRow>);

TEST(MachineWithoutGhOrLaunchctl, RefreshesShowTheRunnersAndActionsEndWithTheirBanners)
{
    FaultSeams seams;
    seams.ghMissing = true;
    seams.launchctlMissing = true;
    // This runner really is unregistered, but without gh nobody can find that out. The checks
    // below depend on the difference between unregistered and unknown.
    sim::RunnerSpec dropped = runnerNamed("old-1", sim::ServiceMode::installed);
    dropped.registered = false;
    CoordinatorOnMachine m(machineOf({runnerNamed("web-1"), dropped}), seams.options());
    PopoverViewModel& vm = m.viewModel();
    // The idle state must be reached without launchctl, so it has to come from some other source.
    ASSERT_TRUE(m.refreshUntil([&] { return vm.runners().size() == 2 && m.snapshot("web-1").localState.isIdle(); }))
        << m.describe();

    EXPECT_EQ(vm.gitHubCheckStatus(), PopoverViewModel::GitHubCheckStatus::unknown(GitHubError::ghNotInstalled()));
    EXPECT_EQ(vm.gitHubFooterText(), "Install gh");
    EXPECT_EQ(vm.gitHubBannerTitle(), "gh CLI is not installed");
    EXPECT_EQ(vm.gitHubBannerActionTitle(), "Copy brew install gh");
    EXPECT_EQ(vm.gitHubSetupCommand(), "brew install gh && gh auth login");
    EXPECT_TRUE(vm.caches().launchdStatus.empty());
    // Unknown does not count as unregistered: old-1 stays out of this list and its registration
    // stays nullopt.
    EXPECT_TRUE(vm.unregisteredRunners().empty());
    EXPECT_EQ(m.snapshot("old-1").isRegisteredOnGitHub, std::nullopt);

    m.run(vm.performServiceAction(m.snapshot("web-1"), Action::stop));
    EXPECT_EQ(vm.resultBanner(), (Banner{"Failed to stop web-1.", true}));

    // The reinstate is refused because GitHub has confirmed nothing, and the ".runner" check below
    // shows that the refusal left the runner's configuration in place.
    vm.beginReinstate(m.snapshot("old-1"));
    m.run(vm.reinstate(m.snapshot("old-1")));
    EXPECT_EQ(vm.resultBanner(),
              (Banner{"Reinstate is only allowed when GitHub confirms the runner is unregistered.", true}));
    EXPECT_TRUE(fs::exists(m.snapshot("old-1").rootURL / ".runner"));
    m.expectSecretsKept();
}

} // namespace
} // namespace corvane::e2e
