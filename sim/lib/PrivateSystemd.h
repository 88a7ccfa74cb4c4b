#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// Why this host cannot boot a private systemd (not root, no systemd, no namespaces, no cgroup2);
// none when it can. Asked once per process.
std::optional<std::string> privateSystemdUnavailable();

// The host's systemd, started as PID 1 of its own PID, mount, cgroup, UTS and IPC namespaces, so a
// test talks to a real service manager that knows only the sandbox's units. Inside:
// - /etc/systemd/system is `systemUnits` (the runner's svc.sh writes its units there) and
//   /etc/systemd/user an empty folder; the rest of /etc, /proc/sys and /sys are read-only;
// - the manager's unit path is `systemUnits` and the harness's own targets and nothing else, its
//   first unit a target of its own, so none of the host's services can ever start;
// - it runs in container mode in a cgroup of its own below the booting process's, its console is
//   a pty whose output lands in console.log, and CAP_SYS_MODULE is gone from its bounding set;
// - with `systemBus`, dbus-daemon and polkitd run as its units, so other users' systemctl works and
//   an unprivileged request is refused by polkit as on a real machine; with `userUnits`, root's
//   user manager runs too, over those units only.
// A keeper process (corvane-sim systemd keep) holds the namespace: it kills the manager's PID 1
// with SIGKILL, which ends every process inside, and removes the cgroup when shutdown() asks,
// when this object is destroyed, and when the booting process dies.
class PrivateSystemd {
public:
    struct Options {
        std::filesystem::path root;        // the harness's folder: base units, console.log, the keeper's records
        std::filesystem::path systemUnits; // bound over /etc/systemd/system inside
        bool systemBus = true;
        // Root's user manager (`systemctl --user` with XDG_RUNTIME_DIR=/run/user/0) over these
        // units only, with this HOME; none when empty.
        std::filesystem::path userUnits = {};
        std::filesystem::path userHome = {};
    };
    // Who a command inside runs as; root when empty.
    struct User {
        uid_t uid = 0;
        gid_t gid = 0;
    };

    // Boots and waits until the manager finished starting its target; throws SimError with the
    // console's last lines when it does not.
    static PrivateSystemd boot(const std::filesystem::path& simProgram, const Options& options);

    PrivateSystemd(PrivateSystemd&& other) noexcept;
    PrivateSystemd& operator=(PrivateSystemd&&) = delete;
    ~PrivateSystemd();

    // The argument list that runs `argv` inside the namespaces (as `user`, in `workingDirectory`
    // when given), with the environment the caller starts it with; its exit status is the command's.
    // The program is looked up in PATH when it has no "/". Start it with any spawner.
    std::vector<std::string> inside(const std::vector<std::string>& argv, std::optional<User> user = std::nullopt,
                                    const std::filesystem::path& workingDirectory = {}) const;

    // Ends the manager and everything inside; safe to call twice.
    void shutdown();

    pid_t managerPid() const { return manager_; } // PID 1 inside, as the host sees it
    // Its cgroup (a folder of the host's cgroup2 hierarchy below the booting process's own).
    const std::filesystem::path& cgroup() const { return cgroup_; }
    const std::filesystem::path& consoleLog() const { return consoleLog_; }
    // The console's last `lines` lines, for a failure's message.
    std::string consoleTail(int lines = 40) const;

private:
    PrivateSystemd(std::filesystem::path simProgram, const Options& options, pid_t keeper, int lifeline);
    void awaitManager();
    void awaitBoot();

    std::filesystem::path simProgram_;
    std::filesystem::path root_;
    std::filesystem::path consoleLog_;
    pid_t keeper_ = 0;
    pid_t manager_ = 0;
    std::filesystem::path cgroup_; // the manager's cgroup as the host sees it
    int lifeline_ = -1; // the keeper tears down when this closes, also when this process dies
};

} // namespace corvane::sim
