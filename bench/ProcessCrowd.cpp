/*
 * Fills the process table with sleeping children, optionally under another user, and counts the
 * processes listed in /proc. Each start waits until its child has left the forked copy behind, and
 * the destructor ends and reaps every child recorded.
 */
#include "ProcessCrowd.h"

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::bench {

int processCount()
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr)
        count += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
    if (proc)
        ::closedir(proc);
    return count;
}

ProcessCrowd::ProcessCrowd(int size, std::optional<uid_t> user)
{
    for (int i = 0; i < size; ++i)
        start("/bin/sleep", user);
}

ProcessCrowd::~ProcessCrowd()
{
    // All are signalled before any is waited for, so they end side by side. Unreaped children keep
    // their pids, so none can have passed to another process.
    for (pid_t pid : pids_)
        ::kill(pid, SIGKILL);
    for (pid_t pid : pids_)
        ::waitpid(pid, nullptr, 0);
}

pid_t ProcessCrowd::start(const std::string& program, std::optional<uid_t> user)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const std::string name = std::filesystem::path(program).filename().native();
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Groups go first and the user last, since giving up root first would take away the right
        // to change the others.
        bool ready = ::getppid() == parent
            && (!user || (::setgroups(0, nullptr) == 0 && ::setgid(*user) == 0 && ::setuid(*user) == 0));
        if (ready)
            ::execl(program.c_str(), name.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char byte;
    while (pid > 0 && ::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
    } // returns at the exec, which closes the pipe
    ::close(fds[0]);
    if (pid > 0)
        pids_.push_back(pid);
    return pid;
}

} // namespace corvane::bench
