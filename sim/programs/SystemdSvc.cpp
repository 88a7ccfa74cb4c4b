// The Linux runner's svc.sh ("sudo ./svc.sh install [USER]|start|stop|status|uninstall", run in the
// runner folder), as GitHub's runner generates it for systemd: the unit written to
// /etc/systemd/system from the folder's template and enabled, but not started; ".service" holding
// the unit's name; every step through the real systemctl, with the script's texts and exit codes.
// It acts only where /etc/systemd/system is the simulated machine's own (inside its private systemd).

#include "JsonFile.h"
#include "SandboxPaths.h"
#include "Spawn.h"
#include "SystemdRunnerUnit.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

// What the script says before it gives up: "Failed: REASON" on stderr, exit 1.
struct SvcFailure {
    std::string reason;
};

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

class SystemdSvc {
public:
    SystemdSvc(std::string unit, std::string description)
        : unit_(std::move(unit)), description_(std::move(description)), unitPath_(fs::path(systemUnitFolder) / unit_),
          root_(fs::current_path())
    {
    }
    int run(const std::string& command, const std::string& argument);

private:
    void install(const std::string& requestedUser);
    void start();
    void stop();
    void uninstall();
    int status();
    bool installed() const;
    void systemctl(const std::vector<std::string>& args, const std::string& failure) const;
    Account accountOf(const std::string& user) const;

    std::string unit_;
    std::string description_;
    fs::path unitPath_;
    fs::path root_;
};

int printSvcUsage()
{
    std::printf("\nUsage:\n./svc.sh [install, start, stop, status, uninstall]\nCommands:\n"
                "   install [user]: Install runner service as Root or specified user.\n"
                "   start: Manually start the runner service.\n"
                "   stop: Manually stop the runner service.\n"
                "   status: Display status of runner service.\n"
                "   uninstall: Uninstall runner service.\n\n");
    return 0;
}

// systemctl from the usual places, its output the script's own.
int runSystemctl(const std::vector<std::string>& args)
{
    SpawnSpec spec;
    spec.argv = {::access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.environment = currentEnvironment();
    spec.inheritOutput = true;
    int status = 0;
    pid_t child = spawnProcess(spec);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return shellStatus(status);
}

void SystemdSvc::systemctl(const std::vector<std::string>& args, const std::string& failure) const
{
    std::fflush(stdout);
    if (runSystemctl(args) != 0)
        throw SvcFailure{failure};
}

bool SystemdSvc::installed() const
{
    std::error_code error;
    return fs::is_regular_file(unitPath_, error);
}

// The named user, else the one who ran sudo; nobody named at all means root, as `id -u` says.
Account SystemdSvc::accountOf(const std::string& user) const
{
    if (user.empty())
        return {"", 0, 0};
    passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr)
        throw SvcFailure{"User does not exist"};
    return {user, entry->pw_uid, entry->pw_gid};
}

void SystemdSvc::install(const std::string& requestedUser)
{
    std::printf("Creating launch runner in %s\n", unitPath_.c_str());
    if (installed())
        throw SvcFailure{"error: exists " + unitPath_.string()};
    const char* sudoUser = std::getenv("SUDO_USER");
    std::string user = !requestedUser.empty() ? requestedUser : (sudoUser != nullptr ? sudoUser : "");
    std::printf("Run as user: %s\n", user.c_str());
    Account account = accountOf(user);
    std::printf("Run as uid: %u\ngid: %u\n", account.uid, account.gid);
    writeFileAtomically(unitPath_, systemdUnitText(root_, account.name, description_), 0664);
    ::chmod(unitPath_.c_str(), 0664);
    systemctl({"daemon-reload"}, "failed to reload daemons");
    std::error_code error;
    fs::copy_file(root_ / "bin" / "runsvc.sh", root_ / "runsvc.sh", fs::copy_options::overwrite_existing, error);
    if (error || ::chown((root_ / "runsvc.sh").c_str(), account.uid, account.gid) != 0 || ::chmod((root_ / "runsvc.sh").c_str(), 0755) != 0)
        throw SvcFailure{"failed to copy runsvc.sh"};
    systemctl({"enable", unit_}, "failed to enable " + unit_);
    writeFileAtomically(root_ / ".service", unit_ + "\n");
    if (::chown((root_ / ".service").c_str(), account.uid, account.gid) != 0)
        throw SvcFailure{"failed to set permission for .service"};
}

void SystemdSvc::start()
{
    systemctl({"start", unit_}, "failed to start " + unit_);
    status();
}

void SystemdSvc::stop()
{
    systemctl({"stop", unit_}, "failed to stop " + unit_);
    status();
}

void SystemdSvc::uninstall()
{
    if (installed()) {
        stop();
        systemctl({"disable", unit_}, "failed to disable " + unit_);
        std::error_code error;
        if (!fs::remove(unitPath_, error))
            throw SvcFailure{"failed to delete " + unitPath_.string()};
    } else {
        std::printf("Service %s is not installed\n", unit_.c_str());
    }
    std::error_code error;
    if (fs::exists(root_ / ".service", error) && !fs::remove(root_ / ".service", error))
        throw SvcFailure{"failed to delete .service"};
    systemctl({"daemon-reload"}, "failed to reload daemons");
}

// Ends the script (exit 1) when the unit is not installed; systemctl's own verdict is only shown.
int SystemdSvc::status()
{
    if (!installed()) {
        std::printf("\nnot installed\n\n");
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("\n%s\n", unitPath_.c_str());
    std::fflush(stdout);
    runSystemctl({"--no-pager", "status", unit_});
    return 0;
}

int SystemdSvc::run(const std::string& command, const std::string& argument)
{
    std::error_code error;
    if (!fs::is_regular_file(root_ / "bin" / "actions.runner.service.template", error))
        throw SvcFailure{"Must run from runner root or install is corrupt"};
    if (command == "install")
        install(argument);
    else if (command == "start")
        start();
    else if (command == "stop")
        stop();
    else if (command == "status")
        status();
    else if (command == "uninstall")
        uninstall();
    else
        printSvcUsage();
    return 0;
}

// The machine's system units are the folder bound over /etc/systemd/system inside its private
// systemd; anywhere else the script would write the host's units.
bool unitFolderIsTheMachines()
{
    SandboxPaths sandbox = SandboxPaths::ofCurrentProgram();
    struct stat here {};
    struct stat machine {};
    return sandbox.contains(fs::current_path()) && ::stat(systemUnitFolder, &here) == 0
        && ::stat(sandbox.systemdUnits().c_str(), &machine) == 0 && here.st_dev == machine.st_dev && here.st_ino == machine.st_ino;
}

} // namespace

int systemdSvcMain(const std::vector<std::string>& args)
{
    if (::geteuid() != 0) {
        std::printf("Must run as sudo\n");
        return 1;
    }
    if (args.size() < 2)
        return 64;
    try {
        if (!unitFolderIsTheMachines())
            throw SvcFailure{"refusing: /etc/systemd/system is not this simulated machine's (run svc.sh inside its private systemd)"};
        return SystemdSvc(args[0], args[1]).run(args.size() > 2 ? args[2] : "", args.size() > 3 ? args[3] : "");
    } catch (const SvcFailure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "Failed: %s\n", failure.reason.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "Failed: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
