/*
 * Works out where programs and folders are from the environment given at construction and from a
 * replaceable test for whether a path exists. Nothing is cached, so each call derives its answer
 * again. The per-user folders build on homeDirectory, unless an absolute XDG variable takes its
 * place.
 */
#include "platform/PlatformPaths.h"

#include "filesystem/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <utility>

namespace corvane {

namespace {

std::filesystem::path pathFromLocal8Bit(const QString& text)
{
    return std::filesystem::path(text.toLocal8Bit().toStdString());
}

// The entry belongs to the C library and may be overwritten by a later lookup, so its text is
// copied into a path at once. With no entry or no folder in it, the root stands in.
std::filesystem::path homeFromUserDatabase()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::filesystem::path(entry->pw_dir)
                                                        : std::filesystem::path("/");
}

} // namespace

PlatformPaths::PlatformPaths(QProcessEnvironment environment, std::function<bool(const std::filesystem::path&)> pathExists)
    : environment_(std::move(environment)), pathExists_(std::move(pathExists))
{
    // Tests existence only, not whether the file may be run.
    if (!pathExists_)
        pathExists_ = [](const std::filesystem::path& path) { return ::access(path.c_str(), F_OK) == 0; };
}

SystemdPlaces PlatformPaths::systemdPlaces() const
{
    SystemdPlaces places;
    // Debian keeps systemctl in /usr/bin (with /bin its link); older layouts had only /bin.
    places.systemctlURL = pathExists_("/usr/bin/systemctl") || !pathExists_("/bin/systemctl")
        ? std::filesystem::path("/usr/bin/systemctl")
        : std::filesystem::path("/bin/systemctl");
    places.systemUnitFolder = systemUnitFolder;
    const QString configHome = environment_.value("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back: with home /home/u and the value "conf", units
    // are looked for in /home/u/.config/systemd/user.
    const std::filesystem::path userConfig
        = configHome.startsWith(u'/') ? pathFromLocal8Bit(configHome) : homeDirectory() / ".config";
    places.userUnitFolder = paths::standardized(userConfig / "systemd" / "user");
    // The field keeps its initial value where the program is missing.
    if (pathExists_("/usr/bin/pkexec"))
        places.pkexecURL = "/usr/bin/pkexec";
    return places;
}

std::filesystem::path PlatformPaths::launchctlProgram() const
{
    const QString program = environment_.value(launchctlOverrideVariable);
    // An empty value counts as unset here, unlike in ghOverride.
    return program.isEmpty() ? std::filesystem::path(defaultLaunchctlProgram) : pathFromLocal8Bit(program);
}

std::optional<std::filesystem::path> PlatformPaths::ghOverride() const
{
    // Tests presence, not content, so a variable set to nothing yields an empty path and not an
    // absent one.
    if (!environment_.contains(ghOverrideVariable))
        return std::nullopt;
    return pathFromLocal8Bit(environment_.value(ghOverrideVariable));
}

std::filesystem::path PlatformPaths::homeDirectory() const
{
    const QString home = environment_.value("HOME");
    // A relative HOME would make every derived folder depend on the working directory.
    if (home.isEmpty() || !home.startsWith(u'/'))
        return paths::standardized(homeFromUserDatabase());
    return paths::standardized(pathFromLocal8Bit(home));
}

std::filesystem::path PlatformPaths::launchAgentsDirectory() const
{
    return homeDirectory() / "Library" / "LaunchAgents";
}

std::filesystem::path PlatformPaths::diskUsageCacheFile() const
{
    const QString cacheHome = environment_.value("XDG_CACHE_HOME");
    // Only an absolute value is used: "/var/c" gives /var/c/Corvane/disk-usage.json.
    const std::filesystem::path base = cacheHome.startsWith(u'/') ? paths::standardized(pathFromLocal8Bit(cacheHome))
                                                                   : homeDirectory() / ".cache";
    return base / "Corvane" / "disk-usage.json";
}

} // namespace corvane
