// corvane-sim: builds, boots, inspects and shuts down simulated machines.

#include "Sandbox.h"
#include "SandboxEnvironment.h"
#include "ServiceStatus.h"
#include "Signals.h"
#include "SimError.h"
#include "Spawn.h"

#include "RunnerFolderLayout.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

// Turns the command line into one call on a Sandbox and its result into an exit code. simCliMain
// first hands "svc", "svc-systemd" and "systemd" with their remaining words to the mains declared
// here, then looks the other commands up in a table that also holds how many words each needs. The
// handlers get the whole list with the command name at index 0, so their own arguments start at 1.
// They report trouble by throwing, which simCliMain turns into a message and exit code 1. Apart
// from "run", which keeps the machine for as long as its command or wait lasts, each handler does
// its work and returns.
int svcMain(const std::vector<std::string>& args);
int systemdCliMain(const std::vector<std::string>& args);
int systemdSvcMain(const std::vector<std::string>& args);

namespace {

using Args = std::vector<std::string>;

const char* simCliUsageText =
    "usage: corvane-sim scenarios\n"
    "       corvane-sim build SCENARIO DIR       lay out a simulated machine in DIR (missing or empty)\n"
    "       corvane-sim boot DIR                 start its launchd, services and hand-started listeners\n"
    "       corvane-sim run DIR [-- COMMAND...]  boot, run COMMAND with the machine's environment (or wait\n"
    "                                            for Ctrl-C), then shut down\n"
    "       corvane-sim status DIR               services and processes\n"
    "       corvane-sim env DIR                  the environment the application runs with\n"
    "       corvane-sim queue DIR RUNNER [--job NAME] [--seconds N] [--cpu PERCENT] [--repeat]\n"
    "       corvane-sim fail DIR KIND|clear [--repo OWNER/REPO] [--endpoint NAME] [--times N]\n"
    "       corvane-sim swap DIR RUNNER          put the runner's twin folder at its path\n"
    "       corvane-sim shutdown DIR             end every process of the machine\n"
    "       corvane-sim destroy DIR              shut down and delete the machine\n"
    "       corvane-sim systemd run DIR [--uid U --gid G] [-- COMMAND...]\n"
    "                                            a systemd machine: boot a private systemd over it, run COMMAND inside\n";

// Goes to stderr with a code of its own, so a caller can tell misuse from a command that failed
// with 1.
int simCliUsage()
{
    std::fputs(simCliUsageText, stderr);
    return 64;
}

// Takes the word after the first match. The loop stops one short of the end, so a name given last,
// without a value, yields the fallback: "queue DIR RUNNER --seconds" still runs for "30".
std::string option(const Args& args, const std::string& name, const std::string& fallback)
{
    for (size_t index = 0; index + 1 < args.size(); ++index)
        if (args[index] == name)
            return args[index + 1];
    return fallback;
}

bool hasFlag(const Args& args, const std::string& name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

// Follows Linux's link to the running executable, so the result doesn't depend on argv[0] or the
// current folder.
fs::path thisProgram()
{
    return fs::read_symlink("/proc/self/exe");
}

int listScenarios(const Args&)
{
    for (const auto& name : scenarioNames())
        std::printf("%-24s %s\n", name.c_str(), scenarioNamed(name).description.c_str());
    return 0;
}

int build(const Args& args)
{
    Sandbox sandbox = Sandbox::build(args.at(2), scenarioNamed(args.at(1)), thisProgram());
    std::printf("built %s in %s\n", args.at(1).c_str(), sandbox.paths().root().c_str());
    return 0;
}

int boot(const Args& args)
{
    Sandbox sandbox = Sandbox::open(args.at(1));
    sandbox.boot({false});
    std::printf("booted %s; stop it with: corvane-sim shutdown %s\n", sandbox.paths().root().c_str(), sandbox.paths().root().c_str());
    return 0;
}

// The program named as a shell would find it: a name without "/" is looked up in PATH.
std::string programPath(const std::string& name)
{
    // A name with a slash is already a path and is used as given, as shells do.
    if (name.find('/') != std::string::npos)
        return name;
    // This is the PATH of the calling process, not the one in the machine's environment; an unset
    // PATH falls back to two standard folders.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    // Folders are tried in order and the first with an executable entry wins. Empty entries are
    // skipped.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return (fs::path(folder) / name).string();
    return name;
}

// The command must not be empty, since its first word is read; runUntilDone checks that before
// calling.
pid_t startCommand(const Sandbox& sandbox, const Args& command)
{
    SpawnSpec spec;
    spec.argv = command;
    spec.argv[0] = programPath(command[0]);
    spec.environment = currentEnvironment();
    // Laid over the caller's environment, so the machine's value wins where both define a key and
    // the rest is inherited.
    for (const auto& [key, value] : sandbox.applicationEnvironment())
        spec.environment[key] = value;
    spec.inheritOutput = true;
    // Descriptor 0 is this process's own standard input, which lets the command read from the
    // terminal or a pipe.
    spec.stdinFd = 0;
    return spawnProcess(spec);
}

// Until the command ends, or without one until Ctrl-C; a signal to this process is passed on to
// the command, so the machine is always shut down after it.
int runUntilDone(const Sandbox& sandbox, const Args& command)
{
    // Set up before the command starts, so that one which ends at once doesn't have its SIGCHLD
    // missed.
    int signals = watchSignals({SIGCHLD, SIGINT, SIGTERM, SIGHUP});
    // 0 stands for "no command"; a started child never has that pid.
    pid_t child = command.empty() ? 0 : startCommand(sandbox, command);
    return waitForCommand(child, signals);
}

int runMachine(const Args& args)
{
    Sandbox sandbox = Sandbox::open(args.at(1));
    // Splits at the first "--": "run DIR -- make test" gives the command "make test". With no
    // "--", or nothing after it, the command is empty and the machine stays up until a signal.
    auto separator = std::find(args.begin(), args.end(), "--");
    Args command = separator == args.end() ? Args() : Args(separator + 1, args.end());
    sandbox.boot({true});
    // Written to stderr to keep it apart from what the command prints on stdout.
    std::fprintf(stderr, "simulated machine %s is up%s\n", sandbox.paths().root().c_str(), command.empty() ? "; Ctrl-C ends it" : "");
    // Held until the machine has been shut down, then returned as the exit code of "run".
    int status = runUntilDone(sandbox, command);
    sandbox.shutdown();
    return status;
}

int status(const Args& args)
{
    Sandbox sandbox = Sandbox::open(args.at(1));
    for (const auto& [name, record] : sandbox.marker()["runners"].items()) {
        // A runner whose label is not a string, or is empty, has no service, and the status lookup
        // below is skipped for it.
        std::string label = record["label"].is_string() ? record["label"].get<std::string>() : "";
        auto service = label.empty() ? std::nullopt : readServiceStatus(sandbox.paths(), ::getuid(), label);
        // Tested from the least known up: no label, no status for the label, then the status's own
        // running flag. Without a status the run count is shown as 0.
        std::string state = label.empty() ? "no service" : !service ? "not loaded" : service->running ? "running" : "not running";
        std::printf("%-16s %-12s runs=%lld  %s\n", name.c_str(), state.c_str(), service ? static_cast<long long>(service->runs) : 0LL,
                    record["root"].get<std::string>().c_str());
    }
    for (pid_t pid : sandbox.processes())
        std::printf("process %d\n", pid);
    return 0;
}

// Values are quoted for the shell, so the output can be evaluated by one to take on the machine's
// environment.
int env(const Args& args)
{
    for (const auto& [key, value] : Sandbox::open(args.at(1)).applicationEnvironment())
        std::printf("export %s=%s\n", key.c_str(), shellQuoted(value).c_str());
    return 0;
}

int queue(const Args& args)
{
    JobSpec job;
    job.runner = args.at(2);
    // The fallback is the default that JobSpec itself sets, so it is defined in one place.
    job.job = option(args, "--job", job.job);
    // std::stod and std::stoi throw on text that isn't a number; simCliMain reports that and
    // returns 1 before the sandbox is opened.
    job.seconds = std::stod(option(args, "--seconds", "30"));
    job.cpuPercent = std::stoi(option(args, "--cpu", "30"));
    job.repeat = hasFlag(args, "--repeat");
    Sandbox::open(args.at(1)).queueJob(job);
    return 0;
}

int fail(const Args& args)
{
    // "clear" takes the place of a kind on the command line and is passed on as an empty one.
    std::string kind = args.at(2) == "clear" ? "" : args.at(2);
    GitHubFailureSpec failure{option(args, "--repo", "*"), option(args, "--endpoint", "*"), kind, std::stoi(option(args, "--times", "0"))};
    Sandbox::open(args.at(1)).setGitHubFailure(failure);
    return 0;
}

int swap(const Args& args)
{
    Sandbox::open(args.at(1)).swapFolder(args.at(2));
    return 0;
}

int shutdownCommand(const Args& args)
{
    Sandbox::open(args.at(1)).shutdown();
    return 0;
}

int destroy(const Args& args)
{
    Sandbox::open(args.at(1)).destroy();
    return 0;
}

struct Command {
    // Counts the command name too: "build SCENARIO DIR" needs 3, which keeps args.at(2) within
    // range in its handler. A new handler's entry must cover the highest index it reads.
    size_t minimumArgs;
    std::function<int(const Args&)> run;
};

const std::map<std::string, Command>& commands()
{
    // Built on the first call and shared afterwards; simCliMain compares iterators from separate
    // calls, which is valid only because they come from the same map.
    static const std::map<std::string, Command> table = {
        {"scenarios", {1, listScenarios}}, {"build", {3, build}}, {"boot", {2, boot}},   {"run", {2, runMachine}},
        {"status", {2, status}},           {"env", {2, env}},     {"queue", {3, queue}}, {"fail", {3, fail}},
        {"swap", {3, swap}},               {"shutdown", {2, shutdownCommand}},           {"destroy", {2, destroy}},
    };
    return table;
}

} // namespace

int simCliMain(int argc, char** argv)
{
    Args args(argv + 1, argv + argc);
    // These three return before the try block below, so an exception from them is not turned into
    // a message here.
    if (!args.empty() && args[0] == "svc")
        return svcMain(Args(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "svc-systemd")
        return systemdSvcMain(Args(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "systemd")
        return systemdCliMain(Args(args.begin() + 1, args.end()));
    auto command = args.empty() ? commands().end() : commands().find(args[0]);
    // The end test must stay first, as the argument count is read through the iterator.
    if (command == commands().end() || args.size() < command->second.minimumArgs)
        return simCliUsage();
    try {
        return command->second.run(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane-sim: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
