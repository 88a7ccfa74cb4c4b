// corvane-sim systemd enter MANAGER_PID CGROUP [--uid U --gid G] [--cwd DIR] -- PROGRAM ARGS...:
// runs PROGRAM inside the namespaces of a private systemd (its mounts, its PID namespace, its
// cgroup tree), as root or as the given user, and ends with its exit status. Signals that ask it
// to stop are passed on; PROGRAM dies with it.

#include "Cgroups.h"
#include "Signals.h"
#include "Spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

struct EnterRequest {
    std::string managerPid;
    fs::path cgroup;
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    fs::path workingDirectory;
    std::vector<std::string> argv;
};

std::optional<EnterRequest> parseEnter(const std::vector<std::string>& args)
{
    if (args.size() < 4)
        return std::nullopt;
    EnterRequest request{args[0], args[1], std::nullopt, std::nullopt, fs::current_path(), {}};
    size_t index = 2;
    for (; index + 1 < args.size() && args[index] != "--"; index += 2) {
        if (args[index] == "--uid")
            request.uid = static_cast<uid_t>(std::stoul(args[index + 1]));
        else if (args[index] == "--gid")
            request.gid = static_cast<gid_t>(std::stoul(args[index + 1]));
        else if (args[index] == "--cwd")
            request.workingDirectory = args[index + 1];
        else
            return std::nullopt;
    }
    if (index >= args.size() || args[index] != "--" || index + 1 >= args.size())
        return std::nullopt;
    request.argv.assign(args.begin() + static_cast<long>(index) + 1, args.end());
    return request;
}

// Joins every namespace of the manager's, the mount namespace after the others (it changes /proc).
bool joinNamespaces(const std::string& managerPid)
{
    std::vector<int> namespaces;
    for (const char* kind : {"cgroup", "ipc", "uts", "pid", "mnt"}) {
        int fd = ::open(("/proc/" + managerPid + "/ns/" + kind).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        namespaces.push_back(fd);
    }
    for (int fd : namespaces)
        if (::setns(fd, 0) != 0)
            return false;
    return true;
}

[[noreturn]] void runProgram(const EnterRequest& request)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(request.workingDirectory.c_str()) != 0 && ::chdir("/") != 0)
        ::_exit(127);
    if (request.gid && (::setgroups(0, nullptr) != 0 || ::setgid(*request.gid) != 0))
        ::_exit(127);
    if (request.uid && ::setuid(*request.uid) != 0)
        ::_exit(127);
    std::vector<char*> argv;
    for (const auto& word : request.argv)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "corvane-sim: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

} // namespace

// A process that joined another PID namespace cannot start threads any more, and the sanitizers'
// exit checks start one (they would wait for it for ever): such a process leaves without the
// exit handlers.
[[noreturn]] void leaveJoined(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

int systemdEnterMain(const std::vector<std::string>& args)
{
    auto request = parseEnter(args);
    if (!request) {
        std::fprintf(stderr, "usage: corvane-sim systemd enter MANAGER_PID CGROUP [--uid U --gid G] [--cwd DIR] -- PROGRAM [ARGS...]\n");
        return 64;
    }
    int signals = watchSignals({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    // A cgroup of the harness's own beside the manager's units: the process is part of the tree
    // the keeper removes, and its /proc/self/cgroup reads as inside a machine.
    fs::path harness = request->cgroup / "corvane-harness";
    std::error_code error;
    fs::create_directory(harness, error);
    if (!moveIntoCgroup(harness) || !joinNamespaces(request->managerPid)) {
        std::fprintf(stderr, "corvane-sim: cannot enter the private systemd %s: %s\n", request->managerPid.c_str(), std::strerror(errno));
        return 125;
    }
    pid_t program = ::fork();
    if (program < 0)
        return 125;
    if (program == 0)
        runProgram(*request);
    for (;;) {
        int signal = nextSignal(signals, -1);
        int status = 0;
        if (signal != SIGCHLD && signal != 0)
            ::kill(program, signal);
        if (::waitpid(program, &status, WNOHANG) == program)
            leaveJoined(shellStatus(status));
    }
}

} // namespace corvane::sim
