#pragma once

#include "JobSpec.h"
#include "SandboxPaths.h"
#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::sim {

// One simulated machine: built from a scenario, booted (its launchd, the loaded services, the
// listeners started by hand), inspected and shut down. Shutdown ends every process the sandbox
// started, wherever it moved to; the object shuts down what it booted when destroyed, also when a
// test fails half-way.
class Sandbox {
public:
    struct BootOptions {
        // The sandbox's launchd ends when the booting process ends (for tests); a command that boots
        // a machine for later use leaves it running.
        bool endWithCaller = true;
    };

    // Lays the scenario out in `target`, which must be missing or empty; starts nothing.
    static Sandbox build(const std::filesystem::path& target, const ScenarioSpec& spec, const std::filesystem::path& simProgram);
    // An existing simulated machine.
    static Sandbox open(const std::filesystem::path& root);

    Sandbox(Sandbox&& other) noexcept;
    Sandbox& operator=(Sandbox&&) = delete;
    ~Sandbox();

    void boot(BootOptions options);
    void boot() { boot(BootOptions{}); }
    // Stops everything of this sandbox, whoever booted it. Safe to call when nothing runs.
    void shutdown();
    // Shuts down, then deletes the sandbox folder.
    void destroy();

    const SandboxPaths& paths() const { return paths_; }
    const nlohmann::json& marker() const { return marker_; }
    std::map<std::string, std::string> applicationEnvironment() const;
    std::filesystem::path runnerFolder(const std::string& name) const;
    std::string serviceLabel(const std::string& name) const;

    void queueJob(const JobSpec& job);
    void setGitHubFailure(const GitHubFailureSpec& failure);
    // Puts the runner's twin folder at the runner's path: the same path, another folder.
    void swapFolder(const std::string& name);
    // The live processes that belong to the sandbox: its launchd, everything started from it, and
    // anything running one of its programs.
    std::vector<pid_t> processes() const;

private:
    Sandbox(SandboxPaths paths, nlohmann::json marker);
    const nlohmann::json& runnerRecord(const std::string& name) const;
    void bootServices() const;
    void startListenersByHand() const;
    void stopLaunchd();
    void sweep() const;

    SandboxPaths paths_;
    nlohmann::json marker_;
    pid_t launchd_ = 0; // our child, when this object started it
    bool booted_ = false; // booted by this object, to end with it
};

} // namespace corvane::sim
