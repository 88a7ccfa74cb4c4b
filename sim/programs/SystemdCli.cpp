// corvane-sim systemd ...: the private systemd's keeper and entry (PrivateSystemd starts them), and
// "run", which boots a private systemd over a simulated systemd machine for a command or a shell.

#include "PrivateSystemd.h"
#include "PrivateSystemdUnits.h"
#include "Sandbox.h"
#include "SandboxEnvironment.h"
#include "Signals.h"
#include "SimError.h"
#include "Spawn.h"
#include "SystemdRunnerUnit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

// Defined in SystemdKeeper.cpp and SystemdEnter.cpp; the signatures here have to match those, or
// the program does not link.
int systemdKeepMain(const std::vector<std::string>& args);
int systemdEnterMain(const std::vector<std::string>& args);

namespace {

using Args = std::vector<std::string>;

const char* systemdRunUsageText = "usage: corvane-sim systemd run DIR [--uid U --gid G] [-- COMMAND...]\n"
                        "           boot a private systemd over the systemd machine DIR, run COMMAND inside it (as root, or\n"
                        "           as U:G) with the machine's environment, or wait for Ctrl-C; then end everything inside\n";

int runSystemdMachine(const Args& args)
{
    Sandbox machine = Sandbox::open(args.at(0));
    if (!isSystemdMachine(machine.paths()))
        throw SimError(args.at(0) + " is not a systemd machine (build the systemd or systemd-idle scenario)");
    if (auto reason = privateSystemdUnavailable())
        throw SimError(*reason);
    // The first "--" splits the words. "DIR --uid 5 --gid 6 -- ls" gives four options and the
    // command "ls"; without a "--" the command is empty.
    auto separator = std::find(args.begin(), args.end(), "--");
    Args options(args.begin() + 1, separator);
    Args command = separator == args.end() ? Args() : Args(separator + 1, args.end());
    std::optional<PrivateSystemd::User> user;
    // A user is taken only from exactly these four words in this order; otherwise the command runs
    // as root. std::stoul throws on a word that is no number, and systemdCliMain reports that with
    // status 1.
    if (options.size() == 4 && options[0] == "--uid" && options[2] == "--gid")
        user = PrivateSystemd::User{static_cast<uid_t>(std::stoul(options[1])), static_cast<gid_t>(std::stoul(options[3]))};
    // Set up before the boot and the spawn, so that waitForCommand also learns of a command that
    // ends at once.
    int signals = watchSignals({SIGCHLD, SIGINT, SIGTERM, SIGHUP});
    const SandboxPaths& paths = machine.paths();
    auto systemd = PrivateSystemd::boot(paths.tool("corvane-sim"), {paths.systemdHarness(), paths.systemdUnits(), true, paths.userUnits(), paths.home()});
    std::fprintf(stderr, "private systemd of %s is up (PID %d)%s\n", machine.paths().root().c_str(), systemd.managerPid(),
                 command.empty() ? "; Ctrl-C ends it" : "");
    // Stays 0 without a command, which leaves waitForCommand only the signals to wait for.
    pid_t child = 0;
    if (!command.empty()) {
        SpawnSpec spec;
        spec.argv = systemd.inside(command, user);
        spec.environment = currentEnvironment();
        // The machine's variables replace the caller's of the same name; the rest of the caller's
        // environment is kept.
        for (const auto& [key, value] : applicationEnvironment(machine.paths()))
            spec.environment[key] = value;
        // Erased after the merge, so it is gone whichever of the two environments set it.
        spec.environment.erase("CORVANE_LAUNCHCTL");
        // For root, given by --uid 0 or by leaving the user out, the runtime folder is the user
        // manager's. Another user keeps the merged value.
        if (!user || user->uid == 0)
            spec.environment["XDG_RUNTIME_DIR"] = std::string(userManagerRuntime);
        // Sharing both the output and descriptor 0 lets a shell be used interactively.
        spec.inheritOutput = true;
        spec.stdinFd = 0;
        child = spawnProcess(spec);
    }
    // The command's status is taken before the shutdown, which ends everything inside.
    int status = waitForCommand(child, signals);
    systemd.shutdown();
    return status;
}

} // namespace

int systemdCliMain(const std::vector<std::string>& args)
{
    // Drops the command word. With one word or none, both iterators are the end and rest is empty.
    Args rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    std::string command = args.empty() ? "" : args[0];
    if (command == "keep")
        return systemdKeepMain(rest);
    if (command == "enter")
        return systemdEnterMain(rest);
    if (command != "run" || rest.empty()) {
        std::fputs(systemdRunUsageText, stderr);
        return 64;
    }
    // Only "run" is covered by this try; keep and enter print their own errors and choose their
    // own exit status.
    try {
        return runSystemdMachine(rest);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane-sim: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
