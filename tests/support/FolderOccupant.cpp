#include "FolderOccupant.h"

#include "UnprivilegedChild.h"

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

namespace {

const char* modeOf(FolderOccupant::Way way)
{
    switch (way) {
    case FolderOccupant::Way::workingDirectory: return "cwd";
    case FolderOccupant::Way::notDumpable: return "not-dumpable";
    case FolderOccupant::Way::threadOnly: return "thread";
    case FolderOccupant::Way::deeperThanPathMax: return "deep";
    case FolderOccupant::Way::bindMountAlias: return "bind";
    }
    return "";
}

// Generous: a loaded machine may take long to start a program.
constexpr int readyTimeoutMilliseconds = 60'000;

} // namespace

FolderOccupant::FolderOccupant(Way way, const std::filesystem::path& folder, std::optional<uid_t> user,
                               const std::filesystem::path& alias, const std::string& sub)
{
    std::vector<std::string> arguments{CORVANE_FOLDER_OCCUPANT, modeOf(way), folder.native()};
    if (way == Way::bindMountAlias)
        arguments.insert(arguments.end(), {alias.native(), sub});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // The user changes before the program starts, which leaves it dumpable, as a shell of
        // that user's is.
        ::dup2(fds[1], STDOUT_FILENO);
        if (!user || dropRootPrivileges(*user))
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char answer[6] = {};
    ready_ = pid_ > 0 && ::poll(&ready, 1, readyTimeoutMilliseconds) == 1 && ::read(fds[0], answer, sizeof answer) == 6;
    ::close(fds[0]);
}

FolderOccupant::~FolderOccupant()
{
    if (pid_ <= 0)
        return;
    // Asked first, so a deep chain is removed by its maker; killed if it does not end meanwhile.
    ::kill(pid_, SIGTERM);
    for (int waited = 0; waited < 600; ++waited) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        ::usleep(50'000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace corvane::testing
