// corvane-sim systemd keep ROOT SYSTEM_UNITS [--bus] [--user-units DIR --home DIR]: boots the host's systemd as PID 1 of new
// namespaces (see PrivateSystemd.h for what it is kept from) and holds it until its standard input
// closes or it is told to stop; then it kills that PID 1, which ends everything inside, and removes
// the manager's cgroup. Its standard input is the booting process's lifeline.

#include "Cgroups.h"
#include "JsonFile.h"
#include "PrivateSystemdUnits.h"
#include "Signals.h"
#include "SimError.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

constexpr const char* systemdProgram = "/lib/systemd/systemd";

// Settled before the fork, because the child works on its own copy. systemUnits gets mounted over
// /etc/systemd/system, baseUnits comes second on the unit path, and emptyFolder covers the host's
// /etc/systemd/user.
struct Layout {
    fs::path root;
    fs::path systemUnits;
    fs::path baseUnits;
    fs::path emptyFolder;
    // Made by systemdKeepMain, entered by the manager before it unshares, and removed by
    // Keeper::tearDown.
    fs::path cgroup;
    // Empty until Keeper::boot has opened the pty.
    std::string consoleName; // the pty's side the manager gets
    PrivateSystemdExtras extras;
};

// The manager's side, between fork and exec: only system calls, each failure named.
class ManagerSetUp {
public:
    explicit ManagerSetUp(const Layout& layout) : layout_(layout) {}
    // The step that failed with errno's text; empty when all held.
    std::string run();

private:
    bool step(bool held, const char* what);
    bool bindReadOnly(const char* path);
    bool mountSystemFolders();
    bool takeConsole();

    // Held by reference, so the Layout has to outlive this object.
    const Layout& layout_;
    std::string failed_;
};

// Passes held through so that steps chain with &&, and keeps the first failure only. It reads
// errno, so no other call may come between the failing one and this. A refused mount can give
// "mounting /proc: Operation not permitted".
bool ManagerSetUp::step(bool held, const char* what)
{
    if (!held && failed_.empty())
        failed_ = std::string(what) + ": " + std::strerror(errno);
    return held;
}

// Takes two mounts because a plain bind ignores the read-only flag: the path is first bound onto
// itself to become a mount of its own, then that mount is remounted. MS_REMOUNT with MS_BIND
// changes the flags of this mount alone, so the host's view of the path stays as it was.
bool ManagerSetUp::bindReadOnly(const char* path)
{
    return step(::mount(path, path, nullptr, MS_BIND | MS_REC, nullptr) == 0, path)
        && step(::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0, path);
}

// /proc of its own PID namespace, /sys and /proc/sys read-only, cgroup2 rooted at its own cgroup,
// a /run of its own, /etc read-only but for the sandbox's /etc/systemd/system.
bool ManagerSetUp::mountSystemFolders()
{
    const unsigned long quiet = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    // The chain stops at the first failure, and its order matters. Private propagation comes
    // first, or the mounts after it could show up on the host. /proc/sys is bound out of the new
    // /proc, so that has to be mounted before. The units folder goes on top of the read-only /etc
    // as a separate mount, which is why /etc's read-only flag does not apply to it.
    return step(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making the mounts private")
        && step(::mount("proc", "/proc", "proc", quiet, nullptr) == 0, "mounting /proc")
        && bindReadOnly("/proc/sys")
        && step(::mount(nullptr, "/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | quiet, nullptr) == 0, "/sys read-only")
        && step(::mount("cgroup2", "/sys/fs/cgroup", "cgroup2", quiet, nullptr) == 0, "mounting cgroup2")
        && step(::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") == 0, "mounting /run")
        && step(::mkdir("/run/systemd", 0755) == 0 && ::mkdir("/run/systemd/system", 0755) == 0, "making /run/systemd/system")
        && bindReadOnly("/etc")
        && step(::mount(layout_.systemUnits.c_str(), "/etc/systemd/system", nullptr, MS_BIND, nullptr) == 0, "binding /etc/systemd/system")
        && (::access("/etc/systemd/user", F_OK) != 0
            || step(::mount(layout_.emptyFolder.c_str(), "/etc/systemd/user", nullptr, MS_BIND, nullptr) == 0, "binding /etc/systemd/user"));
}

// The pty becomes its controlling terminal, its standard streams and /dev/console.
bool ManagerSetUp::takeConsole()
{
    // Opened with O_NOCTTY because the terminal is taken explicitly: TIOCSCTTY needs a session
    // leader without a controlling terminal, which setsid provides first.
    int console = ::open(layout_.consoleName.c_str(), O_RDWR | O_NOCTTY);
    return step(console >= 0, "opening the console") && step(::setsid() >= 0, "setsid")
        && step(::ioctl(console, TIOCSCTTY, 0) == 0, "taking the console")
        && step(::dup2(console, 0) == 0 && ::dup2(console, 1) == 1 && ::dup2(console, 2) == 2, "console as standard streams")
        && step(::mount(layout_.consoleName.c_str(), "/dev/console", nullptr, MS_BIND, nullptr) == 0, "binding /dev/console");
}

// The cgroup is entered before the unshare because a new cgroup namespace takes the current cgroup
// as its root; the other way round the manager would see its parent's as the root. CLONE_NEWPID is
// absent from the flags since Keeper::boot unshared that before the fork. A capability dropped
// from the bounding set cannot come back through the exec.
std::string ManagerSetUp::run()
{
    (void)(step(moveIntoCgroup(layout_.cgroup), "entering its cgroup")
           && step(::unshare(CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC) == 0, "unshare")
           && mountSystemFolders() && takeConsole()
           && step(::prctl(PR_CAPBSET_DROP, CAP_SYS_MODULE, 0, 0, 0) == 0, "dropping CAP_SYS_MODULE")
           && step(::chdir("/") == 0, "chdir /"));
    return failed_;
}

// Runs in the forked child, which is PID 1 of its namespace. On success execve replaces it and
// closes readyWrite, a close-on-exec descriptor, so the keeper reads an empty text. On failure the
// name of the failed step goes through readyWrite and the child exits with 127.
[[noreturn]] void becomeManager(const Layout& layout, int readyWrite, int keeperAlive)
{
    // Dies with the keeper, even if the keeper is killed before it can tear down.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd keeper{keeperAlive, POLLIN, 0};
    if (::poll(&keeper, 1, 0) > 0 && (keeper.revents & POLLHUP) != 0)
        ::_exit(1);
    // An execve keeps the signal mask, so what the keeper has blocked is unblocked here for the
    // manager.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::string failed = ManagerSetUp(layout).run();
    // Earlier folders win, so a sandbox unit replaces a base unit of the same name. As the list
    // has no empty part at its end, systemd does not append its usual unit folders.
    std::string unitPath = "SYSTEMD_UNIT_PATH=/etc/systemd/system:" + layout.baseUnits.string();
    std::string unit = "--unit=" + std::string(privateSystemdTarget);
    const char* argv[] = {systemdProgram, "--system", unit.c_str(), "--log-color=no", nullptr};
    // The manager's whole environment: nothing of the keeper's is passed on. The "container"
    // variable tells systemd that it runs in a container.
    const char* envp[] = {"container=corvane-sim", unitPath.c_str(), "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                          "LANG=C.UTF-8", "SYSTEMD_COLORS=0", nullptr};
    if (failed.empty()) {
        ::execve(systemdProgram, const_cast<char**>(argv), const_cast<char**>(envp));
        failed = std::string("exec ") + systemdProgram + ": " + std::strerror(errno);
    }
    (void)!::write(readyWrite, failed.data(), failed.size());
    ::_exit(127);
}

// Returns only once each write end is closed or a read fails, so the caller has to close its own
// write end first. An interrupted read is tried again.
std::string readUntilClosed(int fd)
{
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

struct Console {
    int master = -1;
    int keptOpen = -1; // the manager's side, held so the master never reads as hung up
    std::string name;
};

// The manager's side can be opened only after grantpt and unlockpt. The master is made
// non-blocking because drainConsole reads until nothing is left, which would otherwise stall
// Keeper::hold.
Console openConsole()
{
    Console console;
    console.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console.master < 0 || ::grantpt(console.master) != 0 || ::unlockpt(console.master) != 0)
        throwErrno("cannot open a pty for the console");
    console.name = ::ptsname(console.master);
    console.keptOpen = ::open(console.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(console.master, F_SETFL, O_NONBLOCK);
    return console;
}

// Copies what the console has into the log; false once the other side is gone.
bool drainConsole(int master, std::ofstream& log)
{
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            log.write(buffer, got);
            continue;
        }
        // Flushed whenever the console runs empty, so the log can be followed while the manager
        // runs.
        log.flush();
        // EAGAIN means empty for now. Other errors, such as the EIO Linux gives once the other
        // side is closed, count as gone.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// run goes through boot, hold and tearDown in this order. tearDown also follows a failed boot, so
// the start values of manager_ and console_ have to keep meaning "never made".
class Keeper {
public:
    Keeper(Layout layout, int signals) : layout_(std::move(layout)), signals_(signals) {}
    int run();

private:
    void boot();
    void hold();
    void tearDown();

    Layout layout_;
    int signals_;
    Console console_;
    pid_t manager_ = 0;
    std::ofstream log_;
};

void Keeper::boot()
{
    console_ = openConsole();
    // Has to be set before the fork, since the child opens the console by this name.
    layout_.consoleName = console_.name;
    log_.open(layout_.root / "console.log", std::ios::app | std::ios::binary);
    int ready[2];
    int alive[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(alive, O_CLOEXEC) != 0)
        throwErrno("pipe");
    // This does not move the keeper itself: the next child it forks becomes PID 1 of the new
    // namespace, while manager_ holds that child's pid as seen from outside.
    if (::unshare(CLONE_NEWPID) != 0)
        throwErrno("cannot make a PID namespace");
    manager_ = ::fork();
    if (manager_ < 0)
        throwErrno("fork");
    if (manager_ == 0)
        becomeManager(layout_, ready[1], alive[0]);
    ::close(ready[1]);
    ::close(alive[0]);
    // Blocks until the child has executed systemd or given up; a text that is not empty names the
    // failed step.
    std::string failed = readUntilClosed(ready[0]);
    ::close(ready[0]);
    if (!failed.empty())
        throw SimError("cannot boot a private systemd: " + failed);
    // Written only after the exec went through, and before manager.pid, so whoever finds the pid
    // also finds the cgroup.
    writeFileAtomically(layout_.root / "cgroup", layout_.cgroup.string() + "\n");
    writeFileAtomically(layout_.root / "manager.pid", std::to_string(manager_) + "\n");
}

// Until the lifeline closes, a signal asks to stop, or the manager ends by itself.
void Keeper::hold()
{
    for (;;) {
        pollfd watched[] = {{0, POLLIN, 0}, {console_.master, POLLIN, 0}, {signals_, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0 && errno != EINTR)
            return;
        if ((watched[1].revents & POLLIN) != 0)
            drainConsole(console_.master, log_);
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char byte;
            // Bytes on the lifeline are read and dropped; only its end or a read error ends the
            // hold.
            if (::read(0, &byte, 1) <= 0)
                return;
        }
        if ((watched[2].revents & POLLIN) != 0) {
            int signal = nextSignal(signals_, 0);
            // A SIGCHLD ends the hold only if the manager itself has ended; a stop signal ends it
            // at once.
            if (signal != SIGCHLD || ::waitpid(manager_, nullptr, WNOHANG) == manager_)
                return;
        }
    }
}

// The order matters: killing PID 1 makes the kernel end its whole namespace, the last console
// output is then still there to be drained, and a cgroup can be removed only when no process is
// left in it.
void Keeper::tearDown()
{
    if (manager_ > 0) {
        ::kill(manager_, SIGKILL);
        // Reaped only once the kernel ended every other process of its namespace.
        while (::waitpid(manager_, nullptr, 0) < 0 && errno == EINTR) {
        }
        manager_ = 0;
    }
    if (console_.master >= 0)
        drainConsole(console_.master, log_);
    std::error_code error;
    // With an error code instead of an exception, a file that a failed boot never wrote does not
    // stop the clean-up.
    fs::remove(layout_.root / "manager.pid", error);
    if (!removeCgroupTree(layout_.cgroup))
        std::fprintf(stderr, "corvane-sim: could not remove the cgroup %s\n", layout_.cgroup.c_str());
}

// Gives 1 for a failed boot and 0 once the hold has ended, whichever event ended it.
int Keeper::run()
{
    try {
        boot();
    } catch (const SimError& error) {
        std::fprintf(stderr, "corvane-sim: %s\n", error.what());
        tearDown();
        return 1;
    }
    hold();
    tearDown();
    return 0;
}

} // namespace

[[noreturn]] void leaveJoined(int status);

int systemdKeepMain(const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: corvane-sim systemd keep ROOT SYSTEM_UNITS [--bus] [--user-units DIR --home DIR]\n");
        return 64;
    }
    int signals = watchSignals({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    Layout layout;
    // Absolute because baseUnits, derived from root, goes into the manager's unit path, and the
    // manager runs from "/".
    layout.root = fs::absolute(args[0]);
    layout.systemUnits = fs::absolute(args[1]);
    // An option that takes a value moves index past it, so the value is not read as an option
    // itself.
    for (size_t index = 2; index < args.size(); ++index) {
        if (args[index] == "--bus")
            layout.extras.systemBus = true;
        else if (args[index] == "--user-units" && index + 1 < args.size())
            layout.extras.userUnits = fs::absolute(args[++index]);
        else if (args[index] == "--home" && index + 1 < args.size())
            layout.extras.userHome = fs::absolute(args[++index]);
    }
    layout.baseUnits = layout.root / "base";
    layout.emptyFolder = layout.root / "empty";
    try {
        fs::create_directories(layout.systemUnits);
        fs::create_directories(layout.emptyFolder);
        writePrivateSystemdUnits(layout.baseUnits, layout.extras);
        auto parent = ownCgroup2Folder();
        if (!parent)
            throw SimError("no cgroup2 hierarchy to give it a cgroup of its own");
        // The pid in the name keeps several keepers under one parent apart: pid 4321 gives
        // corvane-systemd-4321.
        layout.cgroup = *parent / ("corvane-systemd-" + std::to_string(::getpid()));
        fs::create_directory(layout.cgroup);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane-sim: cannot prepare a private systemd: %s\n", error.what());
        // A plain return will do here, as no PID namespace has been unshared yet.
        return 1;
    }
    // After the unshare in boot this process can start no threads, just like one that joined a
    // namespace, so it too leaves without the exit handlers.
    leaveJoined(Keeper(layout, signals).run());
}

} // namespace corvane::sim
