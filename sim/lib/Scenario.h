#pragma once

#include "JobSpec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

enum class ServiceMode {
    none,      // no launch agent (no unit)
    installed, // the plist exists, the service is not loaded (the unit exists, not enabled)
    loaded,    // booted into launchd when the sandbox boots (the unit enabled: it starts at boot)
};

// The service manager the machine's runners are installed under: the simulated Mac's launchd, or
// Linux's systemd (the host's own, booted privately for the machine).
enum class ServiceManager { launchd, systemd };

// How a runner's systemd unit came to be.
enum class UnitKind {
    svcScript, // `sudo ./svc.sh install`: /etc/systemd/system, ".service" names it
    userUnit,  // written by hand in ~/.config/systemd/user: ExecStart=ROOT/run.sh, Restart=always
};

// Cache the runner folder holds when it is built, allocated for real.
struct CacheSpec {
    std::int64_t toolBytes = 2'000'000;
    std::int64_t actionsBytes = 1'000'000;
    std::int64_t tempBytes = 500'000;
    std::int64_t checkoutBytes = 2'000'000;
    int oldLogs = 2;                  // "Runner_"/"Worker_" logs older than the newest of each
    std::int64_t oldLogBytes = 200'000; // all old logs together
};

// One runner folder of a scenario.
struct RunnerSpec {
    std::string name;
    std::string repo;                 // owner/repo
    std::vector<std::string> labels;  // custom labels, after self-hosted, macOS, ARM64
    std::string folder;               // below the home; default "actions-runners/<name>"
    ServiceMode service = ServiceMode::loaded;
    bool startedByHand = false;       // a listener started with run.sh when the sandbox boots
    bool configured = true;           // ".runner" and the credentials exist
    bool registered = true;           // GitHub lists the runner (false: GitHub dropped it)
    bool rejectSession = false;       // GitHub refuses its listener: a crash loop under a service
    std::optional<JobSpec> job;       // queued for it when the sandbox is built
    CacheSpec cache;
    bool userAdded = false;           // in the application's user-added folders
    std::string linkedAs;             // below the home: a symbolic link to the folder, used everywhere
    bool withTwin = false;            // a second folder that Sandbox::swapFolder puts in its place
    bool otherUser = false;           // folder and listener of another user (only when run as root)
    bool needsAccess = false;         // folder mode 000 (refuses only a user who is not root)
    UnitKind unit = UnitKind::svcScript; // on a systemd machine
    bool failsOnStart = false;        // on a systemd machine: the unit's program is missing, its start fails
};

// A failure the simulated GitHub gives: for a repository ("*": all) and an endpoint ("auth",
// "runners", "runs", "jobs", "registration-token", "remove-token"; "*": all), `times` times (0: always).
struct GitHubFailureSpec {
    std::string repo = "*";
    std::string endpoint = "*";
    std::string kind;
    int times = 0;
};

struct ScenarioSpec {
    std::string name;
    std::string description;
    std::vector<RunnerSpec> runners;
    std::vector<GitHubFailureSpec> failures;
    bool signedIn = true;
    std::optional<double> stuckThresholdHours; // written to the application's settings
    ServiceManager serviceManager = ServiceManager::launchd;
};

std::vector<std::string> scenarioNames();
// Throws SimError for an unknown name.
ScenarioSpec scenarioNamed(const std::string& name);

} // namespace corvane::sim
