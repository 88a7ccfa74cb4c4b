/*
 * Runs one service under a small supervising process: it starts the program, waits for it to exit,
 * then starts it again after a pause or idles until told to stop. superviseService first prepares
 * the process as a session leader and subreaper, then hands over to Supervisor::run, which repeats
 * start, wait and pause. Signals are read from a single descriptor, so a SIGCHLD is just a wake-up
 * that leads to reapChildren. status_ is the shared record, published after a start and after an
 * exit. A stop signal seen in either wait leads to stopEverything, which ends the process.
 */
#include "Supervisor.h"

#include "Processes.h"
#include "SandboxEnvironment.h"
#include "Signals.h"
#include "ServiceStatus.h"
#include "Spawn.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace corvane::sim {

namespace {

using Clock = std::chrono::steady_clock;

class Supervisor {
public:
    Supervisor(const SandboxPaths& sandbox, uid_t uid, const std::filesystem::path& plist, const ServiceDefinition& definition)
        : sandbox_(sandbox), uid_(uid)
    {
        status_.plist = plist;
        status_.definition = definition;
    }

    [[noreturn]] void run(int readyFd);

private:
    void startProgram();
    bool waitForProgramExit();
    bool waitFor(std::chrono::milliseconds backOff);
    [[noreturn]] void stopEverything();
    void reapChildren();
    bool waitForAllChildren(std::chrono::milliseconds limit);
    void signalEveryone(int signal);
    int nextSignal(int timeoutMs) { return sim::nextSignal(signalFd_, timeoutMs); }
    void publish() { writeServiceStatus(sandbox_, uid_, status_); }

    SandboxPaths sandbox_;
    uid_t uid_;
    ServiceStatus status_;
    int signalFd_ = -1;
    // Zero while no program runs. startProgram sets it, reapChildren clears it, and
    // waitForProgramExit loops on it.
    pid_t program_ = 0;
};

bool isStopSignal(int signal)
{
    return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

void Supervisor::run(int readyFd)
{
    // Set up before the first start, so that even a program that exits at once wakes the wait
    // below.
    signalFd_ = watchSignals({SIGCHLD, SIGTERM, SIGINT, SIGHUP});
    for (bool first = true;; first = false) {
        startProgram();
        // The byte goes out after the first start only; readyFd is closed by then and a restart
        // must not touch it.
        if (first) {
            char ready = 1;
            [[maybe_unused]] ssize_t written = ::write(readyFd, &ready, 1);
            ::close(readyFd);
        }
        if (!waitForProgramExit())
            stopEverything();
        bool again = status_.definition.keepAlive;
        // With a throttle of 10 the program starts again 10 seconds after its exit was noticed.
        // Without keepAlive the pause is 365 days, in effect idling until a stop signal.
        if (!waitFor(again ? std::chrono::seconds(status_.definition.throttleIntervalSeconds) : std::chrono::hours(24 * 365)))
            stopEverything();
    }
}

void Supervisor::startProgram()
{
    const ServiceDefinition& definition = status_.definition;
    SpawnSpec spec;
    spec.argv = definition.programArguments;
    spec.workingDirectory = definition.workingDirectory.value_or(sandbox_.home());
    spec.environment = serviceEnvironment(sandbox_, uid_);
    spec.environment["XPC_SERVICE_NAME"] = definition.label;
    // Applied last, so on a clash the definition's own variables win over the sandbox's and over
    // the label set above.
    for (const auto& [key, value] : definition.environmentVariables)
        spec.environment[key] = value;
    spec.stdoutPath = definition.standardOutPath.value_or(std::filesystem::path());
    spec.stderrPath = definition.standardErrorPath.value_or(std::filesystem::path());
    for (const auto& log : {spec.stdoutPath, spec.stderrPath}) {
        std::error_code error;
        if (!log.empty())
            std::filesystem::create_directories(log.parent_path(), error);
    }
    spec.parentDeathSignal = SIGTERM;
    program_ = spawnProcess(spec);
    status_.runs += 1;
    status_.running = true;
    // The supervisor's own pid, not program_: it stays the same across restarts and belongs to the
    // process that can end the whole group.
    status_.pid = ::getpid();
    publish();
}

// True when the program exited, false when the supervisor was told to stop.
bool Supervisor::waitForProgramExit()
{
    while (program_ != 0) {
        int signal = nextSignal(-1);
        if (isStopSignal(signal))
            return false;
        reapChildren();
    }
    status_.running = false;
    status_.pid = 0;
    publish();
    return true;
}

// True when the back-off passed, false when the supervisor was told to stop.
bool Supervisor::waitFor(std::chrono::milliseconds backOff)
{
    auto deadline = Clock::now() + backOff;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        // Waiting at most 60000 ms at a time keeps the value within an int: 365 days are
        // 31,536,000,000 ms. The fixed deadline keeps wake-ups caused by orphans from stretching
        // the pause.
        int signal = nextSignal(static_cast<int>(std::min<long long>(left, 60000)));
        if (isStopSignal(signal))
            return false;
        reapChildren();
    }
}

void Supervisor::reapChildren()
{
    int waitStatus = 0;
    pid_t pid = 0;
    // Loops because several exits can merge into one SIGCHLD.
    while ((pid = ::waitpid(-1, &waitStatus, WNOHANG)) > 0) {
        if (pid != program_)
            continue; // an orphan of the service, adopted by this subreaper
        program_ = 0;
        // Cleared first so that the record describes the last exit alone: a program killed by
        // signal 9 leaves no exit code from an earlier run.
        status_.lastExitCode.reset();
        status_.lastSignal.reset();
        if (WIFEXITED(waitStatus))
            status_.lastExitCode = WEXITSTATUS(waitStatus);
        else if (WIFSIGNALED(waitStatus))
            status_.lastSignal = WTERMSIG(waitStatus);
    }
}

// Every member of the service's process group and every descendant, whichever group it moved to.
void Supervisor::signalEveryone(int signal)
{
    pid_t self = ::getpid();
    // After setsid the group's id is the supervisor's own pid. It leaves itself out, or SIGKILL
    // would end it before it could reap the others.
    for (pid_t pid : listPids()) {
        auto stat = readProcStat(pid);
        if (stat && pid != self && stat->processGroup == self)
            ::kill(pid, signal);
    }
    for (pid_t pid : descendantsOf(self))
        ::kill(pid, signal);
}

bool Supervisor::waitForAllChildren(std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    for (;;) {
        int waitStatus = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, &waitStatus, WNOHANG)) > 0) {
        }
        // ECHILD means that no child is left, adopted orphans included.
        if (reaped < 0 && errno == ECHILD)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // The signal's value is dropped: this is a sleep of at most 50 ms that a SIGCHLD cuts
        // short.
        nextSignal(static_cast<int>(std::min<long long>(left, 50)));
    }
}

// Takes about six seconds at worst, three after SIGTERM and three after SIGKILL, and then exits
// with 0 even if some child is still there.
void Supervisor::stopEverything()
{
    signalEveryone(SIGTERM);
    if (!waitForAllChildren(std::chrono::seconds(3))) {
        signalEveryone(SIGKILL);
        waitForAllChildren(std::chrono::seconds(3));
    }
    ::_exit(0);
}

} // namespace

void superviseService(const SandboxPaths& sandbox, uid_t uid, const std::filesystem::path& plist,
                      const ServiceDefinition& definition, int readyFd)
{
    pid_t parent = ::getppid();
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl above sends no signal any more; a changed parent pid
    // reveals that case.
    if (::getppid() != parent)
        ::_exit(0);
    Supervisor supervisor(sandbox, uid, plist, definition);
    supervisor.run(readyFd);
}

} // namespace corvane::sim
