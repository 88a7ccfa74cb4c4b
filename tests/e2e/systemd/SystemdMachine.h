#pragma once

#include "E2eSupport.h"
#include "PrivateSystemd.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::e2e {

// Skips the test, with the one-line reason, where this host cannot boot a private systemd.
#define CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD()                                        \
    do {                                                                             \
        if (auto reason = corvane::sim::privateSystemdUnavailable())                 \
            GTEST_SKIP() << *reason;                                                 \
    } while (false)

// The unprivileged user "nobody" (group "nogroup"), for what runs inside a machine as another user.
inline const sim::PrivateSystemd::User nobody{65534, 65534};

// A simulated machine under a private systemd: the scenario is laid out in a scratch folder (its
// units as svc.sh leaves them), then the manager boots over it, with root's user manager over the
// machine's user units, so the scenario's enabled units start as at a real boot. Everything
// started inside ends with the object, also when a test fails.
class SystemdMachine {
public:
    explicit SystemdMachine(const std::string& scenario = "systemd", bool systemBus = true);
    explicit SystemdMachine(const sim::ScenarioSpec& spec, bool systemBus = true);

    sim::Sandbox& sandbox() { return *machine_; }
    sim::PrivateSystemd& systemd() { return systemd_; }

    // `argv` run inside with the application's environment (HOME, XDG_*, CORVANE_GH) over this
    // process's, as root (with XDG_RUNTIME_DIR for `systemctl --user`) or as `user`.
    ToolRun run(const std::vector<std::string>& argv, std::optional<sim::PrivateSystemd::User> user = std::nullopt,
                const std::map<std::string, std::string>& extraEnvironment = {}, std::chrono::milliseconds timeout = patience);
    ToolRun systemctl(const std::vector<std::string>& args, std::optional<sim::PrivateSystemd::User> user = std::nullopt);
    // `systemctl show UNIT -p NAME...` as a map.
    std::map<std::string, std::string> show(const std::string& unit, const std::vector<std::string>& properties);

    // Runs the calling test again inside the machine (its own gtest filter, this binary), where
    // insideSystemdMachine() opens the machine; the inner run's outcome.
    ToolRun runCurrentTestInside(std::optional<sim::PrivateSystemd::User> user = std::nullopt,
                                 std::chrono::milliseconds timeout = std::chrono::minutes(4));

    // The environment a process inside the machine is given: the application's, without
    // CORVANE_LAUNCHCTL (the service manager inside is systemd).
    std::map<std::string, std::string> applicationEnvironment();

private:
    ScenarioMachine machine_;
    sim::PrivateSystemd systemd_;
};

// In a test run again by runCurrentTestInside: the machine it runs in; none in an ordinary run.
std::optional<sim::Sandbox> insideSystemdMachine();

// "Key=Value" lines as a map.
std::map<std::string, std::string> parseProperties(const std::string& text);

} // namespace corvane::e2e
