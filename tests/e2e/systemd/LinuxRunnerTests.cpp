// The simulated Linux runner against the real systemd: svc.sh installs, starts, stops and
// uninstalls its unit as GitHub's runner does, config.sh keeps its Linux rules, the service host
// keeps the listener running, and the systemd scenario boots into the states it promises.

#include "GitHubStore.h"
#include "JsonFile.h"
#include "SystemdMachine.h"
#include "SystemdRunnerUnit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::e2e;

namespace {

// The name joins owner and repository with a dash and then adds the runner's name:
// octo-org/web-app and fresh give octo-org-web-app.fresh.
const std::string freshUnit = "actions.runner.octo-org-web-app.fresh.service";
const std::vector<std::string> unitState = {"LoadState", "ActiveState", "SubState", "UnitFileState", "MainPID",
                                            "FragmentPath", "WorkingDirectory", "User", "ExecMainStatus", "Result"};

// One configured runner without a service yet, on a systemd machine.
sim::ScenarioSpec freshRunner()
{
    // ServiceMode::none leaves the runner configured but without a unit, so that each test can let
    // svc.sh do the installing.
    sim::ScenarioSpec spec{"fresh", "one configured Linux runner, no unit yet", {runnerNamed("fresh", sim::ServiceMode::none)}, {}, true,
                           std::nullopt, sim::ServiceManager::systemd};
    return spec;
}

// Runs svc.sh from the runner's own folder inside the machine. Without a user the command runs as
// root; the refusal test passes nobody instead.
ToolRun svc(SystemdMachine& machine, const std::vector<std::string>& args, std::optional<sim::PrivateSystemd::User> user = std::nullopt)
{
    fs::path root = machine.sandbox().runnerFolder("fresh");
    std::vector<std::string> argv = {(root / "svc.sh").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // As `sudo ./svc.sh` run by root.
    return runTool(machine.systemd().inside(argv, user, root), {}, {{"SUDO_USER", "root"}});
}

// Lists the listeners' pids as numbered inside the machine, which is why a kill must go through
// the machine too. The exact match on the process name works because Runner.Listener has 15
// characters, the most the kernel keeps. With no match pgrep prints nothing and the result is
// empty.
std::vector<std::string> listenersInside(SystemdMachine& machine)
{
    std::vector<std::string> pids;
    std::istringstream lines(machine.run({"pgrep", "-x", "Runner.Listener"}).out);
    for (std::string pid; lines >> pid;)
        pids.push_back(pid);
    return pids;
}

} // namespace

TEST(LinuxRunnerSvc, RefusesToRunWithoutRoot)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    // SUDO_USER is set here as well, so the refusal has to come from the real user id and not from
    // a missing variable.
    ToolRun install = svc(machine, {"install"}, nobody);
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_EQ(install.out, "Must run as sudo\n");
    // The refusal must come before anything is written, so no unit file may be left behind.
    EXPECT_FALSE(fs::exists(machine.sandbox().paths().systemdUnits() / freshUnit));
}

TEST(LinuxRunnerSvc, InstallWritesTheUnitFromTheTemplateAndEnablesItWithoutStartingIt)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    fs::path root = machine.sandbox().runnerFolder("fresh");
    fs::path unitFile = machine.sandbox().paths().systemdUnits() / freshUnit;

    ToolRun install = svc(machine, {"install"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    // The whole text is compared, so a changed, added or reordered line fails. KillMode=process
    // makes systemd send the stop signal to runsvc.sh alone, which then has to pass it on to its
    // children.
    EXPECT_EQ(sim::readTextFile(unitFile), "[Unit]\nDescription=GitHub Actions Runner (octo-org-web-app.fresh)\n"
                                           "After=network-online.target\n\n[Service]\nExecStart=" + root.string() + "/runsvc.sh\n"
                                           "User=root\nWorkingDirectory=" + root.string() + "\nKillMode=process\nKillSignal=SIGTERM\n"
                                           "TimeoutStopSec=5min\n\n[Install]\nWantedBy=multi-user.target\n");
    struct stat unitStat {};
    ASSERT_EQ(::stat(unitFile.c_str(), &unitStat), 0);
    // The mask drops the file type from st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(unitStat.st_mode & 07777, 0664U);
    EXPECT_EQ(sim::readTextFile(root / ".service"), freshUnit + "\n");
    // ExecStart names the copy in the runner's root, so install has to put it there from bin
    // unchanged.
    EXPECT_EQ(sim::readTextFile(root / "runsvc.sh"), sim::readTextFile(root / "bin" / "runsvc.sh"));
    auto state = machine.show(freshUnit, unitState);
    EXPECT_EQ(state["LoadState"], "loaded");
    EXPECT_EQ(state["UnitFileState"], "enabled");
    // Enabling only links the unit for the next boot. An active unit here would mean that install
    // had also started it.
    EXPECT_EQ(state["ActiveState"], "inactive");
    // systemd reports the path as seen inside the machine, while unitFile above is the same file
    // under its sandbox path.
    EXPECT_EQ(state["FragmentPath"], "/etc/systemd/system/" + freshUnit);
    EXPECT_EQ(state["WorkingDirectory"], root.string());

    // A second install must refuse rather than overwrite the unit, and it says so on stderr.
    ToolRun again = svc(machine, {"install"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "Failed: error: exists /etc/systemd/system/" + freshUnit + "\n");
}

TEST(LinuxRunnerSvc, InstallForAUserRunsTheUnitAsThatUser)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    fs::path root = machine.sandbox().runnerFolder("fresh");
    ASSERT_EQ(svc(machine, {"install", "nobody"}).exitCode, 0);
    EXPECT_EQ(machine.show(freshUnit, {"User"})["User"], "nobody");
    struct stat serviceStat {};
    ASSERT_EQ(::stat((root / ".service").c_str(), &serviceStat), 0);
    // The ownership of .service follows the user the service was installed for, although root ran
    // the install.
    EXPECT_EQ(serviceStat.st_uid, nobody.uid);
}

TEST(LinuxRunnerSvc, StartAndStopAreSeenBySystemd)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    ASSERT_EQ(svc(machine, {"install"}).exitCode, 0);

    ToolRun start = svc(machine, {"start"});
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    // The start command also prints the unit's status, which names the unit file.
    EXPECT_NE(start.out.find("/etc/systemd/system/" + freshUnit), std::string::npos) << start.out;
    auto running = machine.show(freshUnit, unitState);
    EXPECT_EQ(running["ActiveState"], "active");
    // systemd reports MainPID as 0 while a unit has no main process.
    EXPECT_NE(running["MainPID"], "0");
    // The unit names no Type, so systemd calls it active once runsvc.sh has been started. The
    // listener is a later descendant of that script and has to be waited for.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return listenersInside(machine).size() == 1; }));

    ToolRun stop = svc(machine, {"stop"});
    ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_EQ(machine.show(freshUnit, {"ActiveState"})["ActiveState"], "inactive");
    // systemd waits for the unit's main process only, because of KillMode=process, so the listener
    // may be gone a moment later than the stop returns.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return listenersInside(machine).empty(); }));
}

TEST(LinuxRunnerSvc, UninstallStopsDisablesAndDeletesTheUnitAndDotService)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    fs::path root = machine.sandbox().runnerFolder("fresh");
    fs::path units = machine.sandbox().paths().systemdUnits();
    ASSERT_EQ(svc(machine, {"install"}).exitCode, 0);
    ASSERT_EQ(svc(machine, {"start"}).exitCode, 0);
    // runsvc.sh, like GitHub's, passes a TERM on only once it knows its host's pid: a stop that
    // comes sooner waits out the unit's TimeoutStopSec. Stop a runner that has come up.
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return listenersInside(machine).size() == 1; }));

    // The service is still running at this point, so uninstall itself has to stop it before it
    // deletes the unit.
    ToolRun uninstall = svc(machine, {"uninstall"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
    EXPECT_FALSE(fs::exists(units / freshUnit));
    // The link itself is tested, since fs::exists would follow it: a link left behind to a deleted
    // unit would then count as absent.
    EXPECT_FALSE(fs::is_symlink(units / "multi-user.target.wants" / freshUnit));
    EXPECT_FALSE(fs::exists(root / ".service"));
    // A deleted file alone is not enough, because systemd keeps a loaded unit in memory. The
    // not-found answer shows that it has forgotten this one.
    EXPECT_EQ(machine.show(freshUnit, {"LoadState"})["LoadState"], "not-found");
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return listenersInside(machine).empty(); }));

    // Uninstalling twice is no error and exits with 0, whereas status reports the same missing
    // service with exit code 1.
    ToolRun again = svc(machine, {"uninstall"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "Service " + freshUnit + " is not installed\n");
    ToolRun status = svc(machine, {"status"});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.out, "\nnot installed\n\n");
}

TEST(LinuxRunnerSvc, ConfigShRefusesRootUnlessAllowedAndRemoveWhileTheServiceIsInstalled)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    fs::path root = machine.sandbox().runnerFolder("fresh");
    // Without RUNNER_ALLOW_RUNASROOT the root check stops even a purely local removal.
    ToolRun asRoot = machine.run({(root / "config.sh").string(), "remove", "--local"});
    EXPECT_EQ(asRoot.exitCode, 1);
    EXPECT_EQ(asRoot.out, "Must not run with sudo\n");
    ASSERT_EQ(svc(machine, {"install"}).exitCode, 0);

    // The variable lets root through, so what refuses here is the installed service. The
    // configuration must survive, or the unit would be left running a runner that no longer has
    // one.
    ToolRun remove = machine.run({(root / "config.sh").string(), "remove"}, std::nullopt, {{"RUNNER_ALLOW_RUNASROOT", "1"}});
    EXPECT_EQ(remove.exitCode, 1);
    EXPECT_EQ(remove.err, "Failed: Removing service\nUninstall service first\n");
    EXPECT_TRUE(fs::exists(root / ".runner"));
}

TEST(LinuxRunnerSvc, ConfiguringAgainGeneratesSvcShForTheNewName)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    fs::path root = machine.sandbox().runnerFolder("fresh");
    std::map<std::string, std::string> allowRoot = {{"RUNNER_ALLOW_RUNASROOT", "1"}};
    // The old configuration has to go before the folder can take a new name. A local removal needs
    // no token from GitHub and works here because no service is installed.
    ASSERT_EQ(machine.run({(root / "config.sh").string(), "remove", "--local"}, std::nullopt, allowRoot).exitCode, 0);
    // The registration token comes from the machine's own gh, asked inside the machine, so the
    // simulated GitHub that issued it is also the one that config.sh registers with.
    std::vector<std::string> tokenRequest = {machine.sandbox().paths().tool("gh").string()};
    for (const auto& word : ghPost("repos/octo-org/web-app/actions/runners/registration-token"))
        tokenRequest.push_back(word);
    // config.sh takes the token from the environment, as GitHub's runner does with its
    // ACTIONS_RUNNER_INPUT_ variables, so it does not appear among the arguments.
    allowRoot["ACTIONS_RUNNER_INPUT_TOKEN"] = nlohmann::json::parse(machine.run(tokenRequest).out).at("token").get<std::string>();
    // With --unattended config.sh asks no questions, which matters as nobody is there to answer.
    ToolRun configure = machine.run({(root / "config.sh").string(), "--unattended", "--url", "https://github.com/octo-org/web-app",
                                     "--name", "renamed", "--work", "_work", "--replace"},
                                    std::nullopt, allowRoot);
    ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;

    // The helper still finds svc.sh in the folder named fresh. Only the unit takes the new name,
    // so folder and unit names need not agree.
    ASSERT_EQ(svc(machine, {"install"}).exitCode, 0);
    std::string renamed = "actions.runner.octo-org-web-app.renamed.service";
    EXPECT_EQ(sim::readTextFile(root / ".service"), renamed + "\n");
    EXPECT_EQ(machine.show(renamed, {"UnitFileState"})["UnitFileState"], "enabled");
}

TEST(LinuxRunnerSvc, TheServiceHostStartsAKilledListenerAgainWhileTheUnitStaysActive)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(freshRunner());
    ASSERT_EQ(svc(machine, {"install"}).exitCode, 0);
    ASSERT_EQ(svc(machine, {"start"}).exitCode, 0);
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return listenersInside(machine).size() == 1; }));
    // Kept to tell the replacement from the listener that is about to be killed.
    std::string first = listenersInside(machine).front();

    // SIGKILL cannot be caught, so the listener has no chance to end in an orderly way or to tell
    // its host.
    ASSERT_EQ(machine.run({"kill", "-KILL", first}).exitCode, 0);

    // Neither the gap without a listener nor the old pid counts: exactly one listener with a new
    // pid must be there.
    EXPECT_TRUE(sim::pollUntil(patience, [&] {
        auto now = listenersInside(machine);
        return now.size() == 1 && now.front() != first;
    }));
    // NRestarts counts the times systemd itself restarted the unit. Staying at 0 shows that the
    // service host inside the unit brought the listener back.
    auto state = machine.show(freshUnit, {"ActiveState", "NRestarts"});
    EXPECT_EQ(state["ActiveState"], "active");
    EXPECT_EQ(state["NRestarts"], "0");
}

TEST(SystemdScenario, BootsIntoTheStatesItPromises)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine("systemd");
    sim::Sandbox& sandbox = machine.sandbox();
    // The states one runner's system unit must be in right after the boot. The sd-user runner is
    // left out of the table because its unit belongs to the user manager and is checked separately
    // below.
    struct Expected {
        const char* runner;
        const char* activeState;
        const char* unitFileState;
        const char* user;
    };
    for (const Expected& expected : {Expected{"sd-busy", "active", "enabled", "root"}, Expected{"sd-idle", "active", "enabled", "root"},
                                     Expected{"sd-stopped", "inactive", "disabled", "root"},
                                     Expected{"sd-failing", "failed", "enabled", "root"},
                                     Expected{"sd-other", "active", "enabled", "nobody"},
                                     Expected{"sd-dropped", "inactive", "disabled", "root"}}) {
        std::string unit = sandbox.serviceLabel(expected.runner);
        // The .service file is what ties a runner folder to its unit, so it must hold exactly the
        // label the sandbox gives out.
        EXPECT_EQ(sim::readTextFile(sandbox.runnerFolder(expected.runner) / ".service"), unit + "\n");
        auto state = machine.show(unit, unitState);
        EXPECT_EQ(state["ActiveState"], expected.activeState) << expected.runner;
        EXPECT_EQ(state["UnitFileState"], expected.unitFileState) << expected.runner;
        EXPECT_EQ(state["User"], expected.user) << expected.runner;
        EXPECT_EQ(state["WorkingDirectory"], sandbox.runnerFolder(expected.runner).string()) << expected.runner;
    }
    // Status 203 is systemd's own code for a program it could not execute, so this unit failed
    // before any runner code ran.
    EXPECT_EQ(machine.show(sandbox.serviceLabel("sd-failing"), {"ExecMainStatus"})["ExecMainStatus"], "203");
    std::string userUnit = sandbox.serviceLabel("sd-user");
    EXPECT_TRUE(fs::is_regular_file(sandbox.paths().userUnits() / userUnit));
    // Only svc.sh writes .service, and it manages system units. A runner under a user unit
    // therefore has none.
    EXPECT_FALSE(fs::exists(sandbox.runnerFolder("sd-user") / ".service"));
    // A user unit is unknown to the system manager, so the question goes to the user's manager
    // with --user.
    auto user = parseProperties(machine.systemctl({"--user", "show", userUnit, "-p", "ActiveState", "-p", "UnitFileState"}).out);
    EXPECT_EQ(user["ActiveState"], "active");
    EXPECT_EQ(user["UnitFileState"], "enabled");
    // An active unit only proves that the service runs. A Runner.Worker process exists while a job
    // does, and it may appear some time after the boot; pgrep exits with 0 once it finds one.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return machine.run({"pgrep", "-x", "Runner.Worker"}).exitCode == 0; }))
        << "sd-busy runs no job";
    std::vector<std::string> list = {sandbox.paths().tool("gh").string()};
    for (const auto& word : ghGet("repos/octo-org/web-app/actions/runners"))
        list.push_back(word);
    auto runners = nlohmann::json::parse(machine.run(list).out)["runners"];
    // Asserted, since the lines below index the first runner.
    ASSERT_FALSE(runners.empty());
    EXPECT_EQ(runners[0]["os"], "Linux");
    // The labels are checked by position: the operating system second and the architecture third.
    EXPECT_EQ(runners[0]["labels"][1]["name"], "Linux");
    EXPECT_EQ(runners[0]["labels"][2]["name"], sim::github::linuxPlatform().architecture);
}

// One repository or organisation with a runner name, and the unit name and description they must
// give.
struct UnitNameCase {
    const char* name;
    std::string repo;
    std::string runner;
    std::string unit; // empty: shortened, checked by shape
    std::string description;
};

class SystemdUnitNames : public ::testing::TestWithParam<UnitNameCase> {};

TEST_P(SystemdUnitNames, FollowTheRunnersRule)
{
    const auto& row = GetParam();
    auto name = sim::systemdUnitNameFor(row.repo, row.runner);
    // The description is compared in full even for a shortened unit, because the length limit
    // applies to the unit name only.
    EXPECT_EQ(name.description, row.description);
    if (!row.unit.empty()) {
        EXPECT_EQ(name.unit, row.unit);
        return;
    }
    // A shortened name ends in a dash, four characters and .service, which makes 1 + 4 + 8 = 13.
    // The four characters are not predicted here; only their place is checked, together with the
    // limit of 80 and the usual prefix.
    EXPECT_LE(name.unit.size(), 80U) << name.unit;
    EXPECT_EQ(name.unit.rfind("actions.runner.", 0), 0U) << name.unit;
    // Asserted before the subtraction: on a shorter name the unsigned size would wrap round and
    // substr would throw.
    ASSERT_GE(name.unit.size(), 13U);
    std::string suffix = name.unit.substr(name.unit.size() - 13);
    EXPECT_EQ(suffix[0], '-') << name.unit;
    EXPECT_EQ(suffix.substr(5), ".service") << name.unit;
}

// In the odd case the plus sign and the space in the repository become dashes in both texts, while
// the space in the runner's name becomes an underscore in the unit and stays a space in the
// description. The long case would come to 15 + 9 + 60 + 1 + 37 + 8 = 130 characters unshortened,
// well over 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemdUnitNames,
    ::testing::Values(UnitNameCase{"repository", "octo-org/web-app", "build-1", "actions.runner.octo-org-web-app.build-1.service",
                                   "GitHub Actions Runner (octo-org-web-app.build-1)"},
                      UnitNameCase{"organisation", "octo-org", "build-1", "actions.runner.octo-org.build-1.service",
                                   "GitHub Actions Runner (octo-org.build-1)"},
                      UnitNameCase{"oddCharactersAndSpaces", "octo+org/web app", "my runner", "actions.runner.octo-org-web-app.my_runner.service",
                                   "GitHub Actions Runner (octo-org-web-app.my runner)"},
                      UnitNameCase{"tooLong", "octo-org/" + std::string(60, 'r'), "runner-" + std::string(30, 'n'), "",
                                   "GitHub Actions Runner (octo-org-" + std::string(60, 'r') + ".runner-" + std::string(30, 'n') + ")"}),
    [](const ::testing::TestParamInfo<UnitNameCase>& row) { return std::string(row.param.name); });
