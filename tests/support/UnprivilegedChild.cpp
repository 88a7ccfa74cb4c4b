/*
 * Forks a child that gives up root, runs the caller's function and sends the returned string back
 * through a pipe. An exception from the function becomes the output text and the child still exits
 * with 0, while a failed privilege drop exits with 3. A failed pipe or fork yields the default
 * outcome, not cleanly exited and empty.
 */
#include "UnprivilegedChild.h"

#include <cerrno>
#include <exception>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

namespace {

void writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

[[noreturn]] void runChild(int outputFD, const std::function<std::string()>& body, uid_t userID, unsigned deadlineSeconds)
{
    ::alarm(deadlineSeconds); // the parent's read ends at the latest when this kills the child
    if (!dropRootPrivileges(userID))
        ::_exit(3);
    std::string output;
    try {
        output = body();
    } catch (const std::exception& error) {
        output = std::string("uncaught exception: ") + error.what();
    } catch (...) {
        output = "uncaught exception";
    }
    writeAll(outputFD, output);
    ::_exit(0);
}

} // namespace

bool dropRootPrivileges(uid_t userID)
{
    if (::geteuid() != 0)
        return true;
    // setuid comes last because a process that has given up root may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(userID) == 0 && ::setuid(userID) == 0;
}

ChildOutcome runAsUnprivilegedUser(const std::function<std::string()>& body, uid_t userID, unsigned deadlineSeconds)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], body, userID, deadlineSeconds);
    }
    ::close(fds[1]);
    // Reading comes before waitpid: a child with more output than the pipe holds would otherwise
    // block in write until its alarm. The read sees the end only when no write end is open, hence
    // the parent's close above.
    ChildOutcome outcome;
    if (pid > 0)
        outcome.output = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        outcome.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

} // namespace corvane::testing
