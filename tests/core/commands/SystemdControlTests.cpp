/*
 * Checks the systemctl plans for starting, stopping and querying units, the plans that uninstall a
 * service through svc.sh, and the command text meant for a person to type. Plans hand their
 * arguments over as a list, so paths with blanks stay unquoted there. The text by hand goes
 * through a shell, so the same kind of path has to be quoted. Nothing is run; only the built
 * values are compared.
 */
#include "commands/SystemdControl.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using SystemdControl::Manager;
using Arguments = std::vector<std::string>;

const std::filesystem::path systemctl = "/usr/bin/systemctl";
const std::string runnerUnit = "actions.runner.octo-org-build-tools.linux-1.service";

TEST(SystemdControl, StartsAndStopsAUnitOfEitherManager)
{
    struct Case {
        const char* name;
        CommandPlan plan;
        Arguments arguments;
    };
    // The user manager adds "--user" ahead of the verb, and the system manager adds nothing. The
    // property names form one argument, because adjacent string literals are joined. The "--" ends
    // the options, so a unit name after it cannot be read as one.
    const Case cases[] = {
        {"systemStart", SystemdControl::startCommand(systemctl, Manager::system, runnerUnit), {"start", runnerUnit}},
        {"systemStop", SystemdControl::stopCommand(systemctl, Manager::system, runnerUnit), {"stop", runnerUnit}},
        {"userStop", SystemdControl::stopCommand(systemctl, Manager::user, runnerUnit), {"--user", "stop", runnerUnit}},
        {"userShow", SystemdControl::showCommand(systemctl, Manager::user, {runnerUnit, "b.service"}),
         {"--user", "show", "-p",
          "Id,Names,LoadState,ActiveState,SubState,MainPID,NRestarts,ExecMainStatus,ExecMainCode,Result,"
          "WorkingDirectory,User,FragmentPath",
          "--", runnerUnit, "b.service"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.executableURL, systemctl);
        EXPECT_EQ(c.plan.arguments, c.arguments);
        EXPECT_TRUE(c.plan.environment.empty());
        EXPECT_EQ(c.plan.workingDirectory, std::nullopt);
    }
    // Only the actions may wait for an administrator's answer.
    EXPECT_TRUE(SystemdControl::stopCommand(systemctl, Manager::system, runnerUnit).mayAskForAuthorization);
    EXPECT_FALSE(SystemdControl::showCommand(systemctl, Manager::system, {runnerUnit}).mayAskForAuthorization);
}

TEST(SystemdControl, UninstallsThroughTheRunnersOwnScriptInItsFolder)
{
    // The blank in the folder name shows that a path stays one argument without quotes.
    const std::filesystem::path runnerFolder = "/home/ada/actions runner";
    const CommandPlan direct = SystemdControl::uninstallCommand(runnerFolder);
    EXPECT_EQ(direct.executableURL, runnerFolder / "svc.sh");
    EXPECT_EQ(direct.arguments, Arguments{"uninstall"});
    EXPECT_EQ(direct.workingDirectory, runnerFolder);

    const CommandPlan elevated = SystemdControl::uninstallAsAdministratorCommand("/usr/bin/pkexec", runnerFolder);
    EXPECT_EQ(elevated.executableURL, "/usr/bin/pkexec");
    // pkexec does not keep the caller's working folder by default, so env sets it with --chdir
    // before it starts the script.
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
    // A path of plain characters stays bare, and other paths go into single quotes, where the
    // shell expands nothing, so $(reboot) remains text. A quote cannot be escaped inside single
    // quotes: it's becomes 'it'\''s', which closes the string, adds an escaped quote and opens it
    // again.
    const Case cases[] = {
        {"stop", SystemdControl::byHandCommand("stop", runnerUnit), "sudo systemctl stop " + runnerUnit},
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
