#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::sim {

// Where everything of one simulated machine lies. Every program of the machine finds its sandbox
// by walking up from its own executable to the marker file, so parallel sandboxes never meet and
// nothing outside one is ever written.
class SandboxPaths {
public:
    explicit SandboxPaths(std::filesystem::path root);

    static constexpr std::string_view markerName = ".corvane-sim.json";

    // The sandbox holding `start` (a file or folder inside it), or none.
    static std::optional<SandboxPaths> locateFrom(const std::filesystem::path& start);
    // The sandbox of the running program (from /proc/self/exe); throws SimError outside one.
    static SandboxPaths ofCurrentProgram();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path marker() const { return root_ / markerName; }
    std::filesystem::path tools() const { return root_ / "tools"; }
    std::filesystem::path tool(std::string_view name) const { return tools() / name; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path launchAgents() const { return home() / "Library" / "LaunchAgents"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path cacheHome() const { return home() / ".cache"; }
    std::filesystem::path githubState() const { return root_ / "github" / "state.json"; }
    std::filesystem::path githubLock() const { return root_ / "github" / "state.lock"; }
    std::filesystem::path runDir() const { return root_ / "run"; }
    std::filesystem::path logDir() const { return root_ / "log"; }
    // A systemd machine's system units (bound over /etc/systemd/system inside its private
    // systemd), the harness's own folder, and the user's units.
    std::filesystem::path systemdUnits() const { return root_ / "systemd" / "system"; }
    std::filesystem::path systemdHarness() const { return root_ / "systemd" / "harness"; }
    std::filesystem::path userUnits() const { return configHome() / "systemd" / "user"; }
    // launchd's per-user service records live under the simulated home.
    std::filesystem::path launchdServices(uid_t uid) const;

    // True when `path`, made absolute and normalised (links resolved as far as they exist), lies
    // in the sandbox. Every program checks the paths it is handed before writing or running them.
    bool contains(const std::filesystem::path& path) const;
    // Throws SimError naming `what` unless contains(path).
    void requireInside(const std::filesystem::path& path, const std::string& what) const;

private:
    std::filesystem::path root_;
};

// The name of the environment variable every process of a booted sandbox carries (its value is
// the sandbox root), so shutdown can find each one even after it left its process group.
inline constexpr const char* sandboxEnvironmentKey = "CORVANE_SIM_SANDBOX";

} // namespace corvane::sim
