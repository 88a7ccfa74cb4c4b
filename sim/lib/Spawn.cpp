/*
 * Starts child processes and waits for them. spawnProcess builds the argument and environment
 * arrays and forks; the child then sets up its signals, descriptors, folder, credentials and death
 * signal in a fixed order before it execs. waitForCommand runs in the parent on a descriptor from
 * watchSignals, which has to cover SIGCHLD, or the child's end would go unnoticed, and turns the
 * wait status into a shell exit code.
 */
#include "Spawn.h"

#include "Signals.h"
#include "SimError.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::sim {

namespace {

// Everything the child needs, prepared before fork so the child only makes system calls.
struct PreparedSpawn {
    std::vector<std::string> environmentStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

PreparedSpawn prepare(const SpawnSpec& spec)
{
    PreparedSpawn prepared;
    for (const auto& [key, value] : spec.environment)
        prepared.environmentStrings.push_back(key + "=" + value);
    for (const auto& argument : spec.argv)
        prepared.argv.push_back(const_cast<char*>(argument.c_str()));
    prepared.argv.push_back(nullptr);
    // A second loop, because growing environmentStrings could move short strings and leave
    // pointers taken earlier dangling.
    for (auto& entry : prepared.environmentStrings)
        prepared.envp.push_back(entry.data());
    prepared.envp.push_back(nullptr);
    return prepared;
}

void redirect(int target, const std::filesystem::path& path, int flags)
{
    const char* file = path.empty() ? "/dev/null" : path.c_str();
    int fd = ::open(file, flags, 0644);
    if (fd < 0)
        fd = ::open("/dev/null", O_RDWR);
    // When the target was closed, open may return that very number, and closing it would undo the
    // redirection.
    if (fd >= 0 && fd != target) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

void closeInheritedDescriptors()
{
    if (::close_range(3, ~0U, 0) == 0)
        return;
    for (int fd = 3; fd < 4096; ++fd)
        ::close(fd);
}

[[noreturn]] void runChild(const SpawnSpec& spec, const PreparedSpawn& prepared, pid_t parent)
{
    // The mask survives fork and exec, so signals the parent blocked for its signalfd would never
    // reach the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        ::signal(signal, SIG_DFL);
    if (spec.newSession)
        ::setsid();
    if (spec.stdinFd >= 0)
        ::dup2(spec.stdinFd, 0);
    else
        redirect(0, {}, O_RDONLY);
    if (!spec.inheritOutput) {
        redirect(1, spec.stdoutPath, O_WRONLY | O_CREAT | O_APPEND);
        redirect(2, spec.stderrPath, O_WRONLY | O_CREAT | O_APPEND);
    }
    // Comes after the redirections, since stdinFd itself may be 3 or higher.
    closeInheritedDescriptors();
    if (!spec.workingDirectory.empty() && ::chdir(spec.workingDirectory.c_str()) != 0)
        ::_exit(127);
    // The group changes first: once the user is no longer root, setgid would be refused.
    if ((spec.gid && ::setgid(*spec.gid) != 0) || (spec.uid && ::setuid(*spec.uid) != 0))
        ::_exit(127);
    // Set after the credentials changed: a change of user clears it.
    if (spec.parentDeathSignal != 0 && (::prctl(PR_SET_PDEATHSIG, spec.parentDeathSignal) != 0 || ::getppid() != parent))
        ::_exit(127);
    ::execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    ::_exit(127);
}

} // namespace

pid_t spawnProcess(const SpawnSpec& spec)
{
    if (spec.argv.empty())
        throw SimError("nothing to start");
    PreparedSpawn prepared = prepare(spec);
    // Read before the fork, so a child whose parent has already died sees a different getppid and
    // quits.
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0)
        throwErrno("cannot fork");
    if (child == 0)
        runChild(spec, prepared, parent);
    return child;
}

std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        if (equals != std::string::npos)
            result[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return result;
}

int shellStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    // SIGTERM is 15, so a child it ended gives 143.
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 255;
}

int waitForCommand(pid_t child, int signalFd)
{
    int status = 0;
    for (;;) {
        int signal = nextSignal(signalFd, -1);
        if (child == 0 && signal != SIGCHLD && signal != 0)
            return 0;
        if (child != 0 && signal != SIGCHLD && signal != 0)
            ::kill(child, SIGTERM);
        // Checked after a wake-up without blocking, since SIGCHLD may come from another child.
        if (child != 0 && ::waitpid(child, &status, WNOHANG) == child)
            return shellStatus(status);
    }
}

} // namespace corvane::sim
