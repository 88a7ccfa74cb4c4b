#include "PlatformPaths.h"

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

std::filesystem::path homeFromUserDatabase()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::filesystem::path(entry->pw_dir)
                                                        : std::filesystem::path("/");
}

} // namespace

PlatformPaths::PlatformPaths(QProcessEnvironment environment)
    : m_environment(std::move(environment))
{
}

std::filesystem::path PlatformPaths::launchctlProgram() const
{
    const QString program = m_environment.value(launchctlOverrideVariable);
    return program.isEmpty() ? std::filesystem::path(defaultLaunchctlProgram) : pathFromLocal8Bit(program);
}

std::optional<std::filesystem::path> PlatformPaths::ghOverride() const
{
    if (!m_environment.contains(ghOverrideVariable))
        return std::nullopt;
    return pathFromLocal8Bit(m_environment.value(ghOverrideVariable));
}

std::filesystem::path PlatformPaths::homeDirectory() const
{
    const QString home = m_environment.value("HOME");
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
    const QString cacheHome = m_environment.value("XDG_CACHE_HOME");
    const std::filesystem::path base = cacheHome.startsWith(u'/') ? paths::standardized(pathFromLocal8Bit(cacheHome))
                                                                   : homeDirectory() / ".cache";
    return base / "Corvane" / "disk-usage.json";
}

} // namespace corvane
