#pragma once

#include "commands/SystemdPlaces.h"
#include "state/PlatformTexts.h"

#include <QProcessEnvironment>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Which service manager runs the runner services here.
enum class ServiceManagerKind { launchd, systemd };

// The one place that says where the machine's programs and folders are, and which service manager
// runs the runners. The defaults are the platform's own (what differs between Linux and macOS is in
// PlatformPaths_linux.cpp and PlatformPaths_macos.cpp); CORVANE_LAUNCHCTL and CORVANE_GH redirect
// them to stand-ins.
class PlatformPaths {
public:
    static constexpr const char* launchctlOverrideVariable = "CORVANE_LAUNCHCTL";
    static constexpr const char* ghOverrideVariable = "CORVANE_GH";
    static constexpr const char* defaultLaunchctlProgram = "/bin/launchctl";
    // Present while systemd is the running init system (what sd_booted() tests).
    static constexpr const char* systemdBootedMarker = "/run/systemd/system";
    static constexpr const char* systemUnitFolder = "/etc/systemd/system";

    // `pathExists` answers for the machine's files (systemd's marker, its programs); the real file
    // system unless a test says otherwise.
    explicit PlatformPaths(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                           std::function<bool(const std::filesystem::path&)> pathExists = {});

    // launchd on macOS and for the simulated Mac (CORVANE_LAUNCHCTL set); on Linux systemd when it
    // runs; launchd's otherwise (nothing of it exists, so only listeners and added folders show).
    ServiceManagerKind serviceManager() const;
    SystemdPlaces systemdPlaces() const;
    // The Mac's words on macOS and for the simulated Mac (CORVANE_LAUNCHCTL set); on Linux this
    // computer's, from /etc/os-release and the kernel's architecture.
    PlatformTexts platformTexts() const;

    // CORVANE_LAUNCHCTL when set and not empty, else "/bin/launchctl".
    std::filesystem::path launchctlProgram() const;

    // The gh program to use instead of searching, present whenever CORVANE_GH is set (even empty).
    // An override that names no file means gh is not installed; the search is then not made.
    std::optional<std::filesystem::path> ghOverride() const;
    // Where gh is looked for without an override, in order: Homebrew's places, and on Linux the
    // distribution's package after them. The user's search path is never consulted.
    std::vector<std::filesystem::path> ghSearchPlaces() const;

    // $HOME, standardised; the user database's home folder when HOME is unset or empty.
    std::filesystem::path homeDirectory() const;

    // homeDirectory() + "Library/LaunchAgents".
    std::filesystem::path launchAgentsDirectory() const;

    // The disk-usage measurements the application and corvanectl share:
    // $XDG_CACHE_HOME/Corvane/disk-usage.json, under homeDirectory() + ".cache" when XDG_CACHE_HOME
    // is unset, empty or relative (which the XDG rules call invalid).
    std::filesystem::path diskUsageCacheFile() const;

private:
    QProcessEnvironment environment_;
    std::function<bool(const std::filesystem::path&)> pathExists_;
};

} // namespace corvane
