// The simulated launchd: one daemon per sandbox that owns every service's supervisor (so they are
// its children, reaped here), answers launchctl over a UNIX socket, and on shutdown ends every
// process it started. It is a child subreaper, so orphans of the sandbox come back to it.

#include "LaunchdClient.h"
#include "Processes.h"
#include "SandboxEnvironment.h"
#include "ServiceStatus.h"
#include "Signals.h"
#include "SimError.h"
#include "Spawn.h"
#include "Supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

namespace {

using Clock = std::chrono::steady_clock;
// Time between the polite SIGTERM and the first SIGKILL, for services and spawned processes alike.
// launchctl's request time-out has to stay longer than this.
constexpr auto stopGrace = std::chrono::seconds(8);

// Builds a refusal with the fields that launchctl's failed() reads: the code becomes its exit code
// and the detail its extra line.
json failure(int code, const std::string& error, const std::string& detail)
{
    return {{"ok", false}, {"code", code}, {"error", error}, {"detail", detail}};
}

void log(const std::string& message)
{
    std::fprintf(stderr, "launchd[%d]: %s\n", ::getpid(), message.c_str());
    std::fflush(stderr);
}

// Runs everything on one thread, in the loop of run(), so the maps need no locks, but a step that
// blocks delays all clients and deadlines. Stopping is asynchronous: a request only sends SIGTERM
// and notes a deadline, and reapChildren later removes the entry and answers whoever waits.
class Launchd {
public:
    Launchd(const SandboxPaths& sandbox, int listenFd, int signalFd)
        : sandbox_(sandbox), uid_(::getuid()), listenFd_(listenFd), signalFd_(signalFd)
    {
    }

    void run();

private:
    // A loaded service. It stays in services_ until its supervisor has been reaped, also while it
    // is stopping, so its label can't be loaded again before then. The waiters are open client
    // sockets owned by this entry, each answered and closed when the supervisor ends.
    struct Service {
        fs::path plist;
        ServiceDefinition definition;
        pid_t supervisor = 0;
        bool stopping = false;
        Clock::time_point killAt;
        std::vector<int> waiters;
    };

    void acceptClient();
    void handle(int client, const json& request);
    json bootstrap(const json& request);
    void checkDefinition(const fs::path& plist, const ServiceDefinition& definition) const;
    pid_t startSupervisor(const fs::path& plist, const ServiceDefinition& definition);
    void bootout(int client, const std::string& label);
    json spawn(const json& request);
    json list() const;
    void beginShutdown(int client);
    void stopService(Service& service);
    void reapChildren();
    void enforceDeadlines();
    void killTree(pid_t leader);
    bool shutdownComplete() const { return shuttingDown_ && services_.empty() && spawned_.empty(); }
    void finishShutdown();
    int pollTimeout() const;
    static void reply(int client, const json& answer);

    SandboxPaths sandbox_;
    uid_t uid_;
    int listenFd_;
    int signalFd_;
    std::map<std::string, Service> services_;
    // Processes started by the "spawn" request, from pid to program. They have no supervisor and
    // are dropped once reaped.
    std::map<pid_t, std::string> spawned_;
    std::vector<int> shutdownWaiters_;
    bool shuttingDown_ = false;
    Clock::time_point shutdownKillAt_;
};

void Launchd::reply(int client, const json& answer)
{
    // One line of JSON answers one request, and the connection ends with it, so the descriptor
    // must not be used afterwards. launchdMain ignores SIGPIPE, so a client that has already left
    // doesn't end the daemon with that signal.
    writeAll(client, answer.dump() + "\n");
    ::close(client);
}

// Each round waits for a client, a signal or the time-out, then reaps and checks deadlines
// whatever woke it. That matters because pending SIGCHLDs merge into one, so the number of signals
// read says nothing about how many children ended.
void Launchd::run()
{
    while (!shutdownComplete()) {
        pollfd watched[2] = {{listenFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
        int ready = ::poll(watched, 2, pollTimeout());
        if (ready < 0 && errno != EINTR)
            throwErrno("poll");
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // SIGCHLD serves only to wake the loop. Any other watched signal starts the shutdown,
            // with -1 for "no client to answer".
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGCHLD)
                beginShutdown(-1);
        }
        if (ready > 0 && (watched[0].revents & POLLIN) != 0)
            acceptClient();
        // Reaping comes before the deadlines, so a supervisor that has just ended is removed and
        // not killed as overdue.
        reapChildren();
        enforceDeadlines();
    }
    finishShutdown();
}

// Returns 50 ms while something is stopping and 1000 ms otherwise, which bounds how late a
// deadline is noticed.
int Launchd::pollTimeout() const
{
    // While anything is being stopped, look at the deadlines and for exits often.
    bool stopping = shuttingDown_;
    for (const auto& [label, service] : services_)
        stopping = stopping || service.stopping;
    return stopping ? 50 : 1000;
}

void Launchd::acceptClient()
{
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    std::string line;
    // The loop waits here for the request line, so the two seconds limit how long a silent client
    // can hold up everything else.
    if (!readLine(client, line, std::chrono::seconds(2)) || line.empty()) {
        ::close(client);
        return;
    }
    // Malformed JSON, a missing field or an exception from a handler becomes a reply with code 22,
    // and the daemon goes on.
    try {
        handle(client, json::parse(line));
    } catch (const std::exception& error) {
        reply(client, failure(22, "Invalid argument", error.what()));
    }
}

// Takes over the client's descriptor. Most requests are answered at once; a bootout of a loaded
// service and a shutdown keep the client open until the processes have really ended.
void Launchd::handle(int client, const json& request)
{
    std::string op = request.at("op").get<std::string>();
    // Nothing new may start during shutdown, since run() ends only once services_ and spawned_ are
    // both empty.
    if (shuttingDown_ && (op == "bootstrap" || op == "spawn"))
        reply(client, failure(5, "Input/output error", "launchd is shutting down"));
    else if (op == "bootstrap")
        reply(client, bootstrap(request));
    else if (op == "bootout")
        bootout(client, request.at("label").get<std::string>());
    else if (op == "spawn")
        reply(client, spawn(request));
    else if (op == "list")
        reply(client, list());
    else if (op == "shutdown")
        beginShutdown(client);
    else
        reply(client, failure(22, "Invalid argument", "unknown request " + op));
}

// Throws unless the property list, working directory, program and logs all lie inside the sandbox.
// A relative program is resolved against the working directory, or the sandbox's home if none is
// set: "bin/run" with working directory W is checked as W/bin/run.
void Launchd::checkDefinition(const fs::path& plist, const ServiceDefinition& definition) const
{
    sandbox_.requireInside(plist, "the property list");
    fs::path folder = definition.workingDirectory.value_or(sandbox_.home());
    sandbox_.requireInside(folder, "the working directory");
    fs::path program = definition.programArguments.front();
    sandbox_.requireInside(program.is_absolute() ? program : folder / program, "the program");
    for (const auto& log : {definition.standardOutPath, definition.standardErrorPath})
        if (log)
            sandbox_.requireInside(*log, "the log");
}

// Loads a service and answers only after its supervisor has reported ready. All checks come before
// the fork, so a refused request leaves neither a process nor a status record behind.
json Launchd::bootstrap(const json& request)
{
    fs::path plist = request.at("plist").get<std::string>();
    std::error_code error;
    if (!fs::is_regular_file(plist, error))
        return failure(2, "No such file or directory", plist.string());
    ServiceDefinition definition;
    try {
        definition = readServiceDefinition(plist);
        checkDefinition(plist, definition);
    } catch (const SimError& problem) {
        return failure(5, "Input/output error", problem.what());
    }
    // Checked before startSupervisor, which writes a status record for this label.
    if (!isStorableLabel(definition.label))
        return failure(22, "Invalid argument", "unusable label " + definition.label);
    // Also refuses a label that is still stopping. Without this check the assignment below would
    // replace the entry of a live supervisor, which would then never be stopped or have its
    // waiters answered.
    if (services_.count(definition.label) != 0)
        return failure(5, "Input/output error", "service already loaded: " + definition.label);
    pid_t supervisor = startSupervisor(plist, definition);
    if (supervisor <= 0)
        return failure(5, "Input/output error", "the service's supervisor did not start");
    services_[definition.label] = Service{plist, definition, supervisor, false, {}, {}};
    log("bootstrap " + definition.label + " (supervisor " + std::to_string(supervisor) + ")");
    return {{"ok", true}, {"label", definition.label}, {"pid", supervisor}};
}

pid_t Launchd::startSupervisor(const fs::path& plist, const ServiceDefinition& definition)
{
    // The record is written before the fork, so it is already there when the supervisor starts and
    // when bootstrap is answered.
    ServiceStatus initial{plist, definition, false, 0, 0, std::nullopt, std::nullopt};
    writeServiceStatus(sandbox_, uid_, initial);
    // The supervisor reports readiness by writing one byte to this pipe.
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0)
        return -1;
    pid_t child = ::fork();
    // The child gets the pipe's write end as descriptor 3 and closes everything from 4 up. A fork
    // alone doesn't trigger O_CLOEXEC, so otherwise the supervisor would keep the daemon's sockets
    // open, and an inherited lock descriptor would hold the instance lock after the daemon had
    // gone.
    if (child == 0) {
        ::dup2(readyPipe[1], 3);
        ::close_range(4, ~0U, 0);
        superviseService(sandbox_, uid_, plist, definition, 3);
    }
    ::close(readyPipe[1]);
    char ready = 0;
    pollfd waitFor{readyPipe[0], POLLIN, 0};
    // Ready means one byte within five seconds. If the child dies first, the pipe closes, poll
    // wakes at once and read returns 0, so the failure is seen without waiting out the time. This
    // relies on the parent having closed its own write end above.
    bool started = child > 0 && ::poll(&waitFor, 1, 5000) > 0 && ::read(readyPipe[0], &ready, 1) == 1;
    ::close(readyPipe[0]);
    // A supervisor that is too slow is killed with its descendants. It has no entry in services_,
    // so reapChildren later just collects it.
    if (!started && child > 0)
        killTree(child);
    if (!started)
        removeServiceStatus(sandbox_, uid_, definition.label);
    return started ? child : -1;
}

void Launchd::bootout(int client, const std::string& label)
{
    auto found = services_.find(label);
    if (found == services_.end()) {
        reply(client, failure(3, "No such process", "no service " + label));
        return;
    }
    // The answer comes from reapChildren once the supervisor has ended. Several clients can wait
    // for the same service, and each gets its own reply.
    found->second.waiters.push_back(client);
    stopService(found->second);
}

void Launchd::stopService(Service& service)
{
    // A repeated stop neither sends SIGTERM again nor pushes the deadline back.
    if (service.stopping)
        return;
    service.stopping = true;
    service.killAt = Clock::now() + stopGrace;
    ::kill(service.supervisor, SIGTERM);
    log("bootout " + service.definition.label);
}

json Launchd::spawn(const json& request)
{
    SpawnSpec spec;
    spec.argv = request.at("argv").get<std::vector<std::string>>();
    spec.workingDirectory = request.at("workingDirectory").get<std::string>();
    spec.stdoutPath = request.at("log").get<std::string>();
    spec.stderrPath = spec.stdoutPath;
    spec.environment = serviceEnvironment(sandbox_, request.value("uid", uid_));
    // A session of its own makes the process the leader of a group with its pid, which is what the
    // signals to -pid in beginShutdown and killTree rely on.
    spec.newSession = true;
    spec.parentDeathSignal = SIGTERM;
    if (request.contains("uid"))
        spec.uid = request["uid"].get<uid_t>();
    if (request.contains("gid"))
        spec.gid = request["gid"].get<gid_t>();
    try {
        // The paths are checked before anything is started; one outside the sandbox is answered
        // with code 1.
        for (const fs::path& path : {fs::path(spec.argv.front()), spec.workingDirectory, spec.stdoutPath})
            sandbox_.requireInside(path, "a path to spawn with");
    } catch (const SimError& problem) {
        return failure(1, "Operation not permitted", problem.what());
    }
    pid_t pid = spawnProcess(spec);
    spawned_[pid] = spec.argv.front();
    log("spawned " + spec.argv.front() + " as " + std::to_string(pid));
    return {{"ok", true}, {"pid", pid}};
}

json Launchd::list() const
{
    json services = json::object();
    for (const auto& [label, service] : services_)
        services[label] = {{"supervisor", service.supervisor}, {"stopping", service.stopping}};
    json spawned = json::array();
    for (const auto& [pid, program] : spawned_)
        spawned.push_back({{"pid", pid}, {"program", program}});
    return {{"ok", true}, {"pid", ::getpid()}, {"services", services}, {"spawned", spawned}};
}

// May be called repeatedly, by clients and by signals. A later client still joins the waiters
// before the early return, so it is answered as well, but the signals and the deadline are set
// only once.
void Launchd::beginShutdown(int client)
{
    if (client >= 0)
        shutdownWaiters_.push_back(client);
    if (shuttingDown_)
        return;
    log("shutting down");
    shuttingDown_ = true;
    shutdownKillAt_ = Clock::now() + stopGrace;
    for (auto& [label, service] : services_)
        stopService(service);
    // Signals the whole group and then the process itself, which is reached even if no group
    // carries its pid.
    for (const auto& [pid, program] : spawned_) {
        ::kill(-pid, SIGTERM);
        ::kill(pid, SIGTERM);
    }
}

// Collects every child that has ended, among them orphans adopted as subreaper, which are in
// neither map. The loop runs until waitpid has nothing more, as several may have ended since the
// last round.
void Launchd::reapChildren()
{
    int waitStatus = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, &waitStatus, WNOHANG)) > 0) {
        spawned_.erase(pid);
        for (auto service = services_.begin(); service != services_.end(); ++service) {
            if (service->second.supervisor != pid)
                continue;
            // The record goes before the waiters are answered, so once a bootout has returned,
            // "launchctl print" no longer finds the service.
            removeServiceStatus(sandbox_, uid_, service->first);
            for (int waiter : service->second.waiters)
                reply(waiter, {{"ok", true}});
            log("service " + service->first + " ended");
            // Erasing invalidates the iterator, so the loop must end here; a pid belongs to one
            // service at most.
            services_.erase(service);
            break;
        }
    }
}

// Kills a process, its process group and all its descendants at once.
void Launchd::killTree(pid_t leader)
{
    // Descendants are looked up while the leader still lives. Once it is dead, its children are
    // handed to the subreaper and can no longer be found under it.
    for (pid_t pid : descendantsOf(leader))
        ::kill(pid, SIGKILL);
    ::kill(-leader, SIGKILL);
    ::kill(leader, SIGKILL);
}

// Kills what outlived its grace period and tries again every second until it is reaped. A service
// booted out at second 0 gets SIGKILL at about second 8, then 9, and so on. Entries aren't removed
// here; that is left to reapChildren.
void Launchd::enforceDeadlines()
{
    auto now = Clock::now();
    for (auto& [label, service] : services_)
        if (service.stopping && now >= service.killAt) {
            log("killing " + label + ", which did not stop in time");
            killTree(service.supervisor);
            service.killAt = now + std::chrono::seconds(1);
        }
    if (shuttingDown_ && now >= shutdownKillAt_) {
        for (const auto& [pid, program] : spawned_)
            killTree(pid);
        shutdownKillAt_ = now + std::chrono::seconds(1);
    }
}

// Runs after both maps are empty and clears up what remains below the daemon. Killing a process
// can hand its children to the daemon, so the search is repeated until none are left or three
// seconds have passed. Shutdown clients are answered only after that.
void Launchd::finishShutdown()
{
    // Orphans that came back to this subreaper.
    pollUntil(std::chrono::seconds(3), [&] {
        for (pid_t pid : descendantsOf(::getpid()))
            ::kill(pid, SIGKILL);
        int waitStatus = 0;
        while (::waitpid(-1, &waitStatus, WNOHANG) > 0) {
        }
        return descendantsOf(::getpid()).empty();
    });
    for (int waiter : shutdownWaiters_)
        reply(waiter, {{"ok", true}});
    log("stopped");
}

// Must run after takeInstanceLock: it deletes the existing socket file, because bind fails on a
// path that exists, and without the lock that could be the socket of a running daemon.
int listenOn(const SandboxPaths& sandbox)
{
    LaunchdSocketPath path(sandbox);
    std::error_code error;
    fs::remove(LaunchdSocketPath::realPath(sandbox), error);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is left out of the copy, so the path always ends in a
    // null byte.
    std::strncpy(address.sun_path, path.shortPath().c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0)
        throwErrno("cannot listen on " + LaunchdSocketPath::realPath(sandbox).string());
    return fd;
}

// Held for the daemon's lifetime, so a second launchd for the same sandbox refuses to start.
int takeInstanceLock(const SandboxPaths& sandbox)
{
    fs::path lock = sandbox.runDir() / "launchd.lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB makes a second daemon fail at once instead of waiting. The kernel drops the lock
    // when the last descriptor for it closes, so a lock file left on disk doesn't block a later
    // start.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw SimError("another simulated launchd runs for " + sandbox.root().string());
    return fd;
}

} // namespace

int launchdMain(int, char**)
{
    try {
        SandboxPaths sandbox = SandboxPaths::ofCurrentProgram();
        int instanceLock = takeInstanceLock(sandbox);
        std::error_code error;
        // With the lock held and no service loaded yet, status records found here are leftovers of
        // an earlier daemon and would make "launchctl print" show services that aren't loaded.
        fs::remove_all(sandbox.launchdServices(::getuid()), error);
        ::setenv(sandboxEnvironmentKey, sandbox.root().c_str(), 1);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::signal(SIGPIPE, SIG_IGN);
        int signalFd = watchSignals({SIGCHLD, SIGTERM, SIGINT, SIGHUP});
        int listenFd = listenOn(sandbox);
        log("started for " + sandbox.root().string());
        Launchd(sandbox, listenFd, signalFd).run();
        // The socket is removed while the lock is still held. The other way round, a new daemon
        // could start in between and lose its fresh socket.
        fs::remove(LaunchdSocketPath::realPath(sandbox), error);
        ::close(instanceLock);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launchd: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
