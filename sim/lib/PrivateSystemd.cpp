/*
 * Boots a private systemd through a separate keeper process and ties both lives to a pipe held by
 * this process. boot() gives the keeper the read end as stdin; awaitManager() then takes the
 * manager's pid and cgroup from records in the root folder, and awaitBoot() needs both, through
 * inside(), to ask systemctl how the boot went. Either wait calls shutdown() before it throws its
 * SimError, and the destructor covers other exceptions. The host checks in the anonymous namespace
 * run independently of any boot.
 */
#include "PrivateSystemd.h"

#include "Cgroups.h"
#include "JsonFile.h"
#include "Processes.h"
#include "SimError.h"
#include "Spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corvane::sim {

namespace {

// Generous: the machine may be a loaded two-core one.
constexpr auto bootPatience = 90s;

// Tries the unshare in a forked child, because a successful one in this process would change the
// caller's own namespaces. The child's exit status brings the result back: 0 for success,
// otherwise the errno, so status 1 (EPERM) reads "Operation not permitted".
std::optional<std::string> namespacesRefused()
{
    pid_t child = ::fork();
    if (child < 0)
        return std::string("cannot fork: ") + std::strerror(errno);
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC) == 0 ? 0 : errno);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    // A child ended by a signal has no exit status to translate, so EPERM stands in for it.
    return std::string("this host refuses new PID, mount and cgroup namespaces: ")
         + std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : EPERM);
}

// The first failed check is the one reported. The checks that only look at the host come before
// the one that has to fork.
std::optional<std::string> findUnavailable()
{
    if (::geteuid() != 0)
        return "booting a private systemd needs root";
    if (::access("/lib/systemd/systemd", X_OK) != 0)
        return "no /lib/systemd/systemd (scripts/install-deps installs systemd)";
    std::error_code error;
    if (!fs::is_directory("/etc/systemd/system", error))
        return "no /etc/systemd/system to put the sandbox's units over";
    auto cgroup = ownCgroup2Folder();
    if (!cgroup)
        return "no cgroup2 hierarchy to give a private systemd a cgroup of its own";
    if (::access(cgroup->c_str(), W_OK) != 0)
        return "cannot make a cgroup for a private systemd in " + cgroup->string() + ": " + std::strerror(errno);
    return namespacesRefused();
}

std::string trimmed(std::string text)
{
    // Only the end is stripped, so "running\n" compares equal to "running" while line breaks
    // inside a log stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::optional<std::string> privateSystemdUnavailable()
{
    // The first call initialises the static and concurrent callers wait for it; a later change of
    // the host is not noticed.
    static const std::optional<std::string> reason = findUnavailable();
    return reason;
}

PrivateSystemd PrivateSystemd::boot(const fs::path& simProgram, const Options& options)
{
    // The folder must exist before the spawn, since keeper.log lies in it.
    fs::create_directories(options.root);
    int lifeline[2];
    // Without O_CLOEXEC, programs this process starts could inherit the write end and hold the
    // pipe open after shutdown() has closed it here.
    if (::pipe2(lifeline, O_CLOEXEC) != 0)
        throwErrno("pipe");
    SpawnSpec spec;
    spec.argv = {simProgram.string(), "systemd", "keep", options.root.string(), options.systemUnits.string()};
    if (options.systemBus)
        spec.argv.push_back("--bus");
    if (!options.userUnits.empty())
        spec.argv.insert(spec.argv.end(), {"--user-units", options.userUnits.string(), "--home", options.userHome.string()});
    spec.environment = currentEnvironment();
    spec.stdinFd = lifeline[0];
    spec.stdoutPath = options.root / "keeper.log";
    spec.stderrPath = spec.stdoutPath;
    spec.newSession = true;
    pid_t keeper = spawnProcess(spec);
    ::close(lifeline[0]);
    // From here the object owns the keeper and the write end, so an exception from either wait
    // ends both through the destructor.
    PrivateSystemd machine(simProgram, options, keeper, lifeline[1]);
    machine.awaitManager();
    machine.awaitBoot();
    return machine;
}

PrivateSystemd::PrivateSystemd(fs::path simProgram, const Options& options, pid_t keeper, int lifeline)
    : simProgram_(std::move(simProgram)), root_(options.root), consoleLog_(options.root / "console.log"), keeper_(keeper),
      lifeline_(lifeline)
{
}

PrivateSystemd::PrivateSystemd(PrivateSystemd&& other) noexcept
    : simProgram_(std::move(other.simProgram_)), root_(std::move(other.root_)), consoleLog_(std::move(other.consoleLog_)),
      keeper_(other.keeper_), manager_(other.manager_), cgroup_(std::move(other.cgroup_)), lifeline_(other.lifeline_)
{
    // Moving a pid or a descriptor only copies it. Unless the source is cleared, its destructor
    // would shut down the machine the new object now owns.
    other.keeper_ = 0;
    other.manager_ = 0;
    other.lifeline_ = -1;
}

PrivateSystemd::~PrivateSystemd()
{
    shutdown();
}

void PrivateSystemd::awaitManager()
{
    fs::path record = root_ / "manager.pid";
    int status = 0;
    bool keeperEnded = false;
    std::error_code error;
    pollUntil(bootPatience, [&] {
        keeperEnded = ::waitpid(keeper_, &status, WNOHANG) == keeper_;
        return keeperEnded || fs::exists(record, error);
    });
    // The waitpid above has already reaped the keeper, so shutdown() must not wait for or signal
    // that pid again.
    if (keeperEnded)
        keeper_ = 0;
    if (keeperEnded || !fs::exists(record, error)) {
        std::string log = fs::exists(root_ / "keeper.log", error) ? readTextFile(root_ / "keeper.log") : "";
        shutdown();
        throw SimError("the private systemd did not start: " + trimmed(log));
    }
    // The cgroup record gets no wait of its own, so it has to be complete by the time manager.pid
    // appears.
    manager_ = std::stoi(readTextFile(record));
    cgroup_ = trimmed(readTextFile(root_ / "cgroup"));
}

// Until the manager finished starting its target ("running", or "degraded" when a unit of the
// sandbox failed, as some scenarios mean to).
void PrivateSystemd::awaitBoot()
{
    // systemctl gives up at once while the manager's socket is not there yet.
    fs::path socket = "/proc/" + std::to_string(manager_) + "/root/run/systemd/private";
    std::error_code error;
    // /proc/PID/root leads into the manager's mount namespace, so this is its own /run. The result
    // is ignored: after a time-out or a dead manager, the state read below decides.
    pollUntil(bootPatience, [&] { return fs::exists(socket, error) || !isAliveNotZombie(manager_); });
    SpawnSpec spec;
    spec.argv = inside({"systemctl", "is-system-running", "--wait"});
    spec.environment = currentEnvironment();
    spec.stdoutPath = root_ / "boot-state";
    spec.stderrPath = spec.stdoutPath;
    pid_t waiter = spawnProcess(spec);
    int status = 0;
    if (!pollUntil(bootPatience, [&] { return ::waitpid(waiter, &status, WNOHANG) == waiter; })) {
        ::kill(waiter, SIGKILL);
        ::waitpid(waiter, &status, 0);
    }
    // The printed word decides, not the exit status, because systemctl also exits non-zero for
    // "degraded". Errors share the file and so reach the exception's text.
    std::string state = trimmed(readTextFile(spec.stdoutPath));
    if (state != "running" && state != "degraded") {
        std::string console = consoleTail();
        shutdown();
        throw SimError("the private systemd did not finish booting (" + state + "); its console:\n" + console);
    }
}

// Needs manager_ and cgroup_, which awaitManager() fills. For user 1000:1000, folder /w and argv
// {"id"}, the list ends in "--uid 1000 --gid 1000 --cwd /w -- id".
std::vector<std::string> PrivateSystemd::inside(const std::vector<std::string>& argv, std::optional<User> user,
                                                const fs::path& workingDirectory) const
{
    std::vector<std::string> command = {simProgram_.string(), "systemd", "enter", std::to_string(manager_), cgroup_.string()};
    if (user)
        command.insert(command.end(), {"--uid", std::to_string(user->uid), "--gid", std::to_string(user->gid)});
    if (!workingDirectory.empty())
        command.insert(command.end(), {"--cwd", workingDirectory.string()});
    command.push_back("--");
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The lifeline closes first, because that is what tells the keeper to tear down; waiting before it
// would only run into the time-out. Each member is reset once dealt with, so a second call finds
// nothing to do.
void PrivateSystemd::shutdown()
{
    if (lifeline_ >= 0) {
        ::close(lifeline_);
        lifeline_ = -1;
    }
    if (keeper_ > 0) {
        int status = 0;
        if (!pollUntil(bootPatience, [&] { return ::waitpid(keeper_, &status, WNOHANG) == keeper_; })) {
            ::kill(keeper_, SIGKILL);
            ::waitpid(keeper_, &status, 0);
        }
        keeper_ = 0;
    }
    // Had the keeper been killed, its PID 1 dies with it (its parent-death signal); wait for that.
    if (manager_ > 0)
        pollUntil(bootPatience, [&] { return !isAliveNotZombie(manager_); });
    manager_ = 0;
}

// Keeps a sliding window: with `lines` 2 and a log of a, b, c, adding c makes three and drops a. A
// log that cannot be opened gives an empty text.
std::string PrivateSystemd::consoleTail(int lines) const
{
    std::ifstream console(consoleLog_, std::ios::binary);
    std::vector<std::string> kept;
    for (std::string line; std::getline(console, line);) {
        kept.push_back(line);
        if (kept.size() > static_cast<size_t>(lines))
            kept.erase(kept.begin());
    }
    std::string text;
    for (const auto& line : kept)
        text += line + "\n";
    return text;
}

} // namespace corvane::sim
