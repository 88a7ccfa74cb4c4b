#pragma once

#include <QProcessEnvironment>

#include <filesystem>
#include <optional>

namespace corvane {

// The one place that says where the machine's programs and folders are. The defaults are the
// platform's own; CORVANE_LAUNCHCTL and CORVANE_GH redirect them to stand-ins.
class PlatformPaths {
public:
    static constexpr const char* launchctlOverrideVariable = "CORVANE_LAUNCHCTL";
    static constexpr const char* ghOverrideVariable = "CORVANE_GH";
    static constexpr const char* defaultLaunchctlProgram = "/bin/launchctl";

    explicit PlatformPaths(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    // CORVANE_LAUNCHCTL when set and not empty, else "/bin/launchctl".
    std::filesystem::path launchctlProgram() const;

    // The gh program to use instead of searching, present whenever CORVANE_GH is set (even empty).
    // An override that names no file means gh is not installed; the search is then not made.
    std::optional<std::filesystem::path> ghOverride() const;

    // $HOME, standardised; the user database's home folder when HOME is unset or empty.
    std::filesystem::path homeDirectory() const;

    // homeDirectory() + "Library/LaunchAgents".
    std::filesystem::path launchAgentsDirectory() const;

    // The disk-usage measurements the application and corvanectl share:
    // $XDG_CACHE_HOME/Corvane/disk-usage.json, under homeDirectory() + ".cache" when XDG_CACHE_HOME
    // is unset, empty or relative (which the XDG rules call invalid).
    std::filesystem::path diskUsageCacheFile() const;

private:
    QProcessEnvironment m_environment;
};

} // namespace corvane
