/*
 * Turns signals into reads on a descriptor: watchSignals has to block them first, and nextSignal
 * then takes one per call.
 */
#include "Signals.h"

#include "SimError.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace corvane::sim {

int watchSignals(std::initializer_list<int> signals)
{
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : signals)
        sigaddset(&watched, signal);
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);
    int fd = ::signalfd(-1, &watched, SFD_CLOEXEC);
    if (fd < 0)
        throwErrno("signalfd");
    return fd;
}

int nextSignal(int signalFd, int timeoutMs)
{
    pollfd waitFor{signalFd, POLLIN, 0};
    // An interrupted poll also returns 0, even with a timeout of -1, so callers have to loop.
    if (::poll(&waitFor, 1, timeoutMs) <= 0)
        return 0;
    signalfd_siginfo info{};
    if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace corvane::sim
