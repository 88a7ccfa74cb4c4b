#include "commands/SystemdControl.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using SystemdControl::Manager;
using Arguments = std::vector<std::string>;

const std::filesystem::path systemctl = "/usr/bin/systemctl";
const std::string unit = "actions.runner.octo-org-build-tools.linux-1.service";

TEST(SystemdControl, StartsAndStopsAUnitOfEitherManager)
{
    struct Case {
        const char* name;
        CommandPlan plan;
        Arguments arguments;
    };
    const Case cases[] = {
        {"systemStart", SystemdControl::startCommand(systemctl, Manager::system, unit), {"start", unit}},
        {"systemStop", SystemdControl::stopCommand(systemctl, Manager::system, unit), {"stop", unit}},
        {"userStop", SystemdControl::stopCommand(systemctl, Manager::user, unit), {"--user", "stop", unit}},
        {"userShow", SystemdControl::showCommand(systemctl, Manager::user, {unit, "b.service"}),
         {"--user", "show", "-p",
          "Id,Names,LoadState,ActiveState,SubState,MainPID,NRestarts,ExecMainStatus,ExecMainCode,Result,"
          "WorkingDirectory,User,FragmentPath",
          "--", unit, "b.service"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.executableURL, systemctl);
        EXPECT_EQ(c.plan.arguments, c.arguments);
        EXPECT_TRUE(c.plan.environment.empty());
        EXPECT_EQ(c.plan.workingDirectory, std::nullopt);
    }
    // Only the actions may wait for an administrator's answer.
    EXPECT_TRUE(SystemdControl::stopCommand(systemctl, Manager::system, unit).mayAskForAuthorization);
    EXPECT_FALSE(SystemdControl::showCommand(systemctl, Manager::system, {unit}).mayAskForAuthorization);
}

TEST(SystemdControl, UninstallsThroughTheRunnersOwnScriptInItsFolder)
{
    const std::filesystem::path root = "/home/ada/actions runner";
    const CommandPlan direct = SystemdControl::uninstallCommand(root);
    EXPECT_EQ(direct.executableURL, root / "svc.sh");
    EXPECT_EQ(direct.arguments, Arguments{"uninstall"});
    EXPECT_EQ(direct.workingDirectory, root);

    const CommandPlan elevated = SystemdControl::uninstallAsAdministratorCommand("/usr/bin/pkexec", root);
    EXPECT_EQ(elevated.executableURL, "/usr/bin/pkexec");
    EXPECT_EQ(elevated.arguments,
              (Arguments{"/usr/bin/env", "--chdir=/home/ada/actions runner", "/home/ada/actions runner/svc.sh", "uninstall"}));
}

TEST(SystemdControl, CommandsByHandAreOneShellLineEach)
{
    struct Case {
        const char* name;
        std::string command;
        std::string expected;
    };
    const Case cases[] = {
        {"stop", SystemdControl::byHandCommand("stop", unit), "sudo systemctl stop " + unit},
        {"uninstall", SystemdControl::byHandUninstallCommand("/home/ada/runner"), "cd /home/ada/runner && sudo ./svc.sh uninstall"},
        {"uninstallInAFolderWithBlanks", SystemdControl::byHandUninstallCommand("/home/ada/my runner"),
         "cd '/home/ada/my runner' && sudo ./svc.sh uninstall"},
        {"uninstallInAFolderWithAQuote", SystemdControl::byHandUninstallCommand("/home/ada/it's"),
         "cd '/home/ada/it'\\''s' && sudo ./svc.sh uninstall"},
        {"uninstallInAFolderWithADollar", SystemdControl::byHandUninstallCommand("/home/ada/$(reboot)"),
         "cd '/home/ada/$(reboot)' && sudo ./svc.sh uninstall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command, c.expected);
    }
}

} // namespace
} // namespace corvane
