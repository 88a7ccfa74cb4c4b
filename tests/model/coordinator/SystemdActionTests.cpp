// The coordinator over the systemd service manager, with a scripted systemctl: one status query for
// every unit, and the command to run by hand when a system unit needs an administrator.
#include "CoordinatorHarness.h"

#include "model/CoordinatorCaches.h"
#include "services/SystemdServiceManager.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;
using Action = PopoverViewModel::ServiceAction;

// Both the manager's places and installUnit use this folder, so a unit file written by a test lies
// exactly where the manager is told that system units live.
const std::string systemUnits = "/etc/systemd/system";
const RunnerSpec linux1{"linux-1", 7, "octo/app", false};
const RunnerSpec linux2{"linux-2", 8, "octo/app", false};
const std::string unit1 = "actions.runner.octo-app.linux-1.service";
const std::string unit2 = "actions.runner.octo-app.linux-2.service";

// The harness's coordinator again, over systemd instead of launchd.
void overSystemd(CoordinatorHarness& h)
{
    // Call this before the first refresh, as the tests here do, so that the pass already reads its
    // service states from systemd.
    h.restart([](CoordinatorCollaborators& c) {
        // The lookup knows one account, "me", which is also the User= line installUnit writes.
        // With another name there the owner would stay unresolved.
        c.serviceManager = std::make_shared<const SystemdServiceManager>(
            SystemdPlaces{"/usr/bin/systemctl", systemUnits, home + "/.config/systemd/user", std::nullopt}, userID,
            [](const std::string& name) { return name == "me" ? std::optional<std::uint32_t>(userID) : std::nullopt; });
    });
}

// A runner folder with the unit svc.sh installs for it, run as the user.
void installUnit(CoordinatorHarness& h, const RunnerSpec& spec, const std::string& unit)
{
    // The folder comes first because its path goes into the unit twice, as the start command and
    // as the working directory.
    const std::string root = h.addRunner(spec);
    h.files->addFile(systemUnits + "/" + unit, 0,
                     "[Service]\nExecStart=" + root + "/runsvc.sh\nUser=me\nWorkingDirectory=" + root + "\n");
    // The link in the other direction: the runner's own folder names its unit, and that name must
    // equal the unit's file name above.
    h.files->addFile(root + "/.service", 0, unit + "\n");
}

// One unit's answer in the "Key=Value" form of systemctl show. The block ends in a single newline,
// so joining two blocks with one more "\n" yields the blank line that separates units. The process
// id is the part tests vary to tell the units apart.
std::string showBlock(const std::string& unit, int pid)
{
    return "Id=" + unit + "\nNames=" + unit + "\nLoadState=loaded\nActiveState=active\nSubState=running\nMainPID="
        + std::to_string(pid) + "\nNRestarts=0\nExecMainCode=0\nExecMainStatus=0\n";
}

TEST(SystemdCoordinator, OneQueryAFullRefreshGivesEveryUnitItsStatus)
{
    CoordinatorHarness h;
    overSystemd(h);
    installUnit(h, linux1, unit1);
    installUnit(h, linux2, unit2);
    // This reply is not bound to particular arguments, so the loop below has to check what was
    // really asked.
    h.commands->respondToOthers(ScriptedCommandRunner::success(showBlock(unit1, 41) + "\n" + showBlock(unit2, 42)));

    h.fullRefresh();

    std::size_t queries = 0;
    for (const Arguments& arguments : h.commands->receivedArguments())
        if (!arguments.empty() && arguments.front() == "show") {
            ++queries;
            // Only the tail is compared, which leaves the options before it free but requires both
            // units in one command, linux-1 first.
            EXPECT_EQ(std::vector<std::string>(arguments.end() - 2, arguments.end()), (Arguments{unit1, unit2}));
        }
    // Needed beside the check in the loop, which would also pass if no "show" had been sent.
    EXPECT_EQ(queries, 1u);
    // The ids 41 and 42 show that each block reached its own runner and that the two were not
    // swapped or merged. The cache with the launchd name carries systemd's statuses as well.
    EXPECT_EQ(h.viewModel().caches().launchdStatus.at(h.snapshot("linux-1").id).pid, 41);
    EXPECT_EQ(h.viewModel().caches().launchdStatus.at(h.snapshot("linux-2").id).pid, 42);
    // Under systemd the label of a runner is its full unit name, including ".service".
    EXPECT_EQ(h.snapshot("linux-1").launchAgentLabel, unit1);
}

struct SystemdActionRow {
    const char* name;
    Action action;
    // What systemctl answers to "stop". The restart row uses it too, because a restart whose stop
    // is refused has to end there with its own banner.
    ScriptedCommandRunner::Outcome stopOutcome;
    // Message, error flag and the command to copy. Rows that end well leave out the command and so
    // expect its default.
    PopoverViewModel::ResultBanner banner;
};

class SystemdServiceActionTest : public ::testing::TestWithParam<SystemdActionRow> {};

TEST_P(SystemdServiceActionTest, EndsWithItsBanner)
{
    const SystemdActionRow& row = GetParam();
    CoordinatorHarness h;
    overSystemd(h);
    installUnit(h, linux1, unit1);
    h.fullRefresh();
    // Scripted between the refresh and the action, for "stop" followed by the full unit name.
    h.commands->respond({"stop", unit1}, row.stopOutcome);

    h.run(h.viewModel().performServiceAction(h.snapshot("linux-1"), row.action));

    EXPECT_EQ(h.viewModel().resultBanner(), row.banner);
}

// Built from unit1 while the program starts up, which works because unit1 is defined earlier in
// the same source file.
const auto refused = ScriptedCommandRunner::failure(4, "Failed to stop " + unit1 + ": Interactive authentication required.");

// A refusal and a timeout both lead to the sudo command, since systemctl may be waiting for a
// password nobody can type. The command repeats the action asked for: a restart refused at its
// stop still suggests "restart". A unit that is not loaded already counts as stopped, so that
// failure is reported as completed. The names become test names and may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    SystemUnits, SystemdServiceActionTest,
    ::testing::Values(
        SystemdActionRow{"stopRefused", Action::stop, refused,
                         {"Failed to stop linux-1: it needs an administrator. Run this in a terminal:", true,
                          "sudo systemctl stop " + unit1}},
        SystemdActionRow{"restartRefused", Action::restart, refused,
                         {"Failed to restart linux-1: it needs an administrator. Run this in a terminal:", true,
                          "sudo systemctl restart " + unit1}},
        SystemdActionRow{"stopTimedOutWaitingForAnAnswer", Action::stop, ScriptedCommandRunner::timedOut(),
                         {"Failed to stop linux-1: it needs an administrator. Run this in a terminal:", true,
                          "sudo systemctl stop " + unit1}},
        SystemdActionRow{"stopOfAUnitSystemdHasNotLoaded", Action::stop,
                         ScriptedCommandRunner::failure(5, "Failed to stop " + unit1 + ": Unit " + unit1 + " not loaded."),
                         {"linux-1: stop completed.", false}},
        SystemdActionRow{"stopAllowed", Action::stop, ScriptedCommandRunner::success(), {"linux-1: stop completed.", false}}),
    [](const ::testing::TestParamInfo<SystemdActionRow>& row) { return std::string(row.param.name); });

TEST(SystemdCoordinator, AnUninstallThatNeedsAnAdministratorGivesTheCommandAndKeepsTheFolder)
{
    CoordinatorHarness h;
    overSystemd(h);
    installUnit(h, linux1, unit1);
    h.fullRefresh(); // GitHub lists no runner of octo/app: linux-1 is dropped
    const RunnerSnapshot runner = h.snapshot("linux-1");
    // The removal below is about a dropped runner, so the test ends here if the refresh did not
    // drop it.
    ASSERT_TRUE(runner.isUnregistered());
    h.commands->respond({"uninstall"}, ScriptedCommandRunner::failure(1, "Must run as sudo"));

    h.run(h.viewModel().remove(runner));

    // The command changes into the runner's folder first because svc.sh is called by a relative
    // path.
    EXPECT_EQ(h.viewModel().resultBanner(),
              (PopoverViewModel::ResultBanner{"Could not uninstall service for linux-1: it needs an administrator. Run this "
                                              "in a terminal, then remove again:",
                                              true, "cd " + CoordinatorHarness::rootOf("linux-1") + " && sudo ./svc.sh uninstall"}));
    // The removal must stop at the failed uninstall. With the folder kept, the user can run the
    // command and then remove the runner again, as the banner says.
    EXPECT_TRUE(h.files->fileExists(CoordinatorHarness::rootOf("linux-1") + "/.runner"));
}

} // namespace
} // namespace corvane
