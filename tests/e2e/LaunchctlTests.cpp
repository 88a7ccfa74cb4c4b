// The launchd stand-in: launchctl's exit codes and print lines, services under a supervisor that
// restarts them, boot-out of a whole process group, and the runner's service script.

#include "E2eSupport.h"
#include "JsonFile.h"
#include "ServiceDefinition.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

// The `gui/<uid>` target for the user who runs the tests. Appending "/" and a label names one
// service in it, and bootstrap takes the bare domain followed by a plist path.
std::string domain()
{
    return "gui/" + std::to_string(::getuid());
}

// The plist is named after the service label. Its path stays valid after a boot-out, so a test can
// hand it to bootstrap again.
std::string plistOf(sim::Sandbox& sandbox, const std::string& runner)
{
    return (sandbox.paths().launchAgents() / (sandbox.serviceLabel(runner) + ".plist")).string();
}

// Each row is one refused call on the same booted machine, checked by exit code and by a piece of
// stderr.
TEST(Launchctl, RefusesWhatLaunchdRefuses)
{
    ScenarioMachine machine("idle");
    machine->boot();
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The first row fails because boot has already loaded mac-1, and loading a loaded service
    // gives 5. The last row takes the uid after our own, which makes a well-formed domain
    // belonging to somebody else: it must give 1, not the 64 of a malformed target.
    const Row rows[] = {
        {{"bootstrap", domain(), plistOf(*machine, "mac-1")}, 5, "Bootstrap failed: 5: Input/output error\n"},
        {{"bootout", domain() + "/actions.runner.none.here"}, 3, "Boot-out failed: 3: No such process\n"},
        {{"print", domain() + "/actions.runner.none.here"}, 113, "Could not find service \"actions.runner.none.here\" in domain for user gui: "},
        {{"bootstrap", domain(), (machine->paths().root() / "missing.plist").string()}, 2, "Bootstrap failed: 2: No such file or directory\n"},
        {{"print", "user/0/x"}, 64, "Unrecognized target specifier."},
        {{"bootstrap", domain() + "/x", plistOf(*machine, "mac-1")}, 64, "Unrecognized target specifier."},
        {{"kickstart", domain() + "/x"}, 64, "Unrecognized subcommand: kickstart"},
        {{"bootstrap", "gui/" + std::to_string(::getuid() + 1), plistOf(*machine, "mac-1")}, 1, "Bootstrap failed: 1: Operation not permitted"},
    };
    for (const Row& row : rows) {
        ToolRun run = launchctl(*machine, row.args);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.args[0] << " " << row.args[1];
        // A substring search, because some rows hold only the start of a line. The print row, for
        // example, stops just before the uid, which differs between computers.
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
}

TEST(Launchctl, PrintsTheServiceAsLaunchdDoes)
{
    ScenarioMachine machine("idle");
    machine->boot();
    ToolRun run = launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // `rfind` with position 0 can match only at the start, so this is a prefix test: the service's
    // target must open the output.
    EXPECT_EQ(run.out.rfind(serviceTarget(*machine, "mac-1") + " = {\n", 0), 0u);
    EXPECT_NE(run.out.find("\tstate = running\n"), std::string::npos);
    EXPECT_NE(run.out.find("\truns = 1\n"), std::string::npos);
    EXPECT_NE(run.out.find("\tlast exit code = (never exited)\n"), std::string::npos);
    PrintedStatus status = parsePrint(run.out);
    ASSERT_TRUE(status.pid.has_value());
    // The exit code line holds words instead of a number until the service has exited once, and
    // the parser must turn that into no value rather than into 0.
    EXPECT_FALSE(status.lastExitCode.has_value());
    EXPECT_TRUE(sim::isAliveNotZombie(static_cast<pid_t>(*status.pid)));
}

// Follows one service through its whole life: running with a job, booted out, unknown to
// launchctl, then loaded again from the same plist.
TEST(Launchctl, BootoutEndsTheWholeServiceAndPrintThenFails)
{
    ScenarioMachine machine("busy");
    machine->boot();
    fs::path worker = machine->runnerFolder("mac-1") / "bin" / "Runner.Worker";
    std::vector<pid_t> workers;
    // The predicate assigns `workers` as it polls, so the list is filled once the wait succeeds.
    // The job's steps are waited for separately below.
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return !(workers = processesRunning(worker)).empty(); }));
    PrintedStatus status = parsePrint(launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")}).out);
    ASSERT_TRUE(status.pid.has_value());
    pid_t supervisor = static_cast<pid_t>(*status.pid);
    std::vector<pid_t> service;
    // The listener, the worker, two steps, and a daemon the job left in a session of its own.
    // The daemon leaves the service's process group a moment after it is started: wait for both.
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        // The pids are collected while the supervisor lives. Once it has ended, its orphans get
        // another parent and could no longer be found as its descendants.
        service = sim::descendantsOf(supervisor);
        return service.size() == 5 && std::any_of(service.begin(), service.end(), [&](pid_t pid) {
                   return sim::readProcStat(pid).value_or(sim::ProcStat{}).processGroup != supervisor;
               });
    }));
    // The checks that follow do not poll, so bootout may return only after every process of the
    // service has ended, including the daemon that left the process group.
    ToolRun bootout = launchctl(*machine, {"bootout", serviceTarget(*machine, "mac-1")});
    ASSERT_EQ(bootout.exitCode, 0) << bootout.err;
    EXPECT_FALSE(sim::isAliveNotZombie(static_cast<pid_t>(*status.pid)));
    for (pid_t pid : service)
        EXPECT_FALSE(sim::isAliveNotZombie(pid)) << pid;
    // The same absent service gives different codes: 113 from print and 3 from a second bootout.
    EXPECT_EQ(launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")}).exitCode, 113);
    EXPECT_EQ(launchctl(*machine, {"bootout", serviceTarget(*machine, "mac-1")}).exitCode, 3);
    ASSERT_EQ(launchctl(*machine, {"bootstrap", domain(), plistOf(*machine, "mac-1")}).exitCode, 0);
    status = parsePrint(launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")}).out);
    EXPECT_EQ(status.state, "running");
    // The run count belongs to one loading of the service, so it starts again at 1 after the new
    // bootstrap instead of going on from the earlier one.
    EXPECT_EQ(status.runs, 1);
}

TEST(Launchctl, AKilledListenerIsRestartedAndItsJobEndsOnGitHub)
{
    ScenarioMachine machine("busy");
    machine->boot();
    fs::path root = machine->runnerFolder("mac-1");
    std::vector<pid_t> workers;
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return !(workers = processesRunning(root / "bin" / "Runner.Worker")).empty(); }));
    std::vector<pid_t> listeners = processesRunning(root / "bin" / "Runner.Listener");
    // Exactly one listener is required before `front()` is used: on an empty list there would be
    // no pid to kill, and with two the wrong one might be hit.
    ASSERT_EQ(listeners.size(), 1u);
    ::kill(listeners.front(), SIGKILL);
    // The job's worker ends with its listener; the service starts a new listener, and GitHub
    // fails the job the killed one left running.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return !sim::isAliveNotZombie(workers.front()); }));
    PrintedStatus status;
    // Two runs are the start at boot and the restart after the kill. The state is tested as well,
    // so that the count alone does not end the wait before the new listener runs.
    EXPECT_TRUE(sim::pollUntil(patience, [&] {
        status = parsePrint(launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")}).out);
        return status.runs == 2 && status.state == "running";
    }));
    EXPECT_EQ(status.lastExitCode, std::nullopt); // a signal, not an exit code
    EXPECT_TRUE(sim::pollUntil(patience, [&] {
        ToolRun runs = gh(*machine, ghGet("repos/octo-org/build-tools/actions/runs?status=in_progress"));
        return runs.out.find("\"workflow_runs\":[]") != std::string::npos;
    }));
}

TEST(Launchctl, RestartsAProgramThatExitsAndKeepsItsExitCode)
{
    ScenarioMachine machine("crash-loop");
    machine->boot();
    PrintedStatus status;
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        status = parsePrint(launchctl(*machine, {"print", serviceTarget(*machine, "mac-1")}).out);
        // A third run means that the program has exited at least twice. Output without a run count
        // is read as 0, so the poll goes on.
        return status.runs.value_or(0) >= 3;
    }));
    // This program ends by itself, so its code is kept, unlike that of the listener killed by a
    // signal above.
    EXPECT_EQ(status.lastExitCode, 1);
    std::string log = sim::readTextFile(machine->paths().home() / "Library" / "Logs" / machine->serviceLabel("mac-1") / "stderr.log");
    EXPECT_NE(log.find("Failed to create session"), std::string::npos);
}

TEST(Launchctl, RefusesAServiceOutsideTheSandbox)
{
    ScenarioMachine machine("idle");
    machine->boot();
    ScratchFolder outside;
    sim::ServiceDefinition definition;
    definition.label = "actions.runner.outside.x";
    definition.programArguments = {"/bin/sleep", "600"};
    definition.workingDirectory = outside.path();
    // The plist itself lies in the machine's launch agents folder; it is the definition inside
    // that points elsewhere, with a scratch folder as its working directory.
    fs::path plist = machine->paths().launchAgents() / "actions.runner.outside.x.plist";
    sim::writeServiceDefinition(plist, definition);
    ToolRun run = launchctl(*machine, {"bootstrap", domain(), plist.string()});
    EXPECT_EQ(run.exitCode, 5);
    // Exit code 5 is also what an already loaded service gives, so the message has to tell the two
    // refusals apart.
    EXPECT_NE(run.err.find("outside the simulated machine"), std::string::npos);
    EXPECT_EQ(launchctl(*machine, {"print", domain() + "/actions.runner.outside.x"}).exitCode, 113);
}

TEST(RunnerServiceScript, InstallsAndUninstallsTheLaunchAgent)
{
    ScenarioMachine machine("hand-started");
    fs::path root = machine->runnerFolder("mac-1");
    // The script runs before the machine is booted: installing writes the files and needs no
    // running launchd.
    ToolRun install = runTool({(root / "svc.sh").string(), "install"}, root);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    fs::path plist = machine->paths().launchAgents() / "actions.runner.octo-org-build-tools.mac-1.plist";
    sim::ServiceDefinition definition = sim::readServiceDefinition(plist);
    EXPECT_EQ(definition.label, "actions.runner.octo-org-build-tools.mac-1");
    EXPECT_EQ(definition.programArguments, (std::vector<std::string>{(root / "runsvc.sh").string()}));
    EXPECT_EQ(definition.workingDirectory, root);
    // `.service` records the path of the plist, ended by a newline.
    EXPECT_EQ(sim::readTextFile(root / ".service"), plist.string() + "\n");
    // A second install over an existing one is refused with 1, whereas the repeated uninstall at
    // the end succeeds.
    EXPECT_EQ(runTool({(root / "svc.sh").string(), "install"}, root).exitCode, 1);
    machine->boot();
    // Success here also shows that boot did not load the plist installed by the script, since
    // loading a loaded service gives 5.
    ASSERT_EQ(launchctl(*machine, {"bootstrap", domain(), plist.string()}).exitCode, 0);
    ToolRun uninstall = runTool({(root / "svc.sh").string(), "uninstall"}, root);
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_FALSE(fs::exists(root / ".service"));
    // Uninstalling removes the files and also boots out the running service, so print no longer
    // finds it.
    EXPECT_EQ(launchctl(*machine, {"print", domain() + "/actions.runner.octo-org-build-tools.mac-1"}).exitCode, 113);
    EXPECT_EQ(runTool({(root / "svc.sh").string(), "uninstall"}, root).exitCode, 0);
}

} // namespace
} // namespace corvane::e2e
