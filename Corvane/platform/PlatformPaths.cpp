#include "PlatformPaths.h"

#include "filesystem/Paths.h"

#include <QFile>

#include <pwd.h>
#include <sys/utsname.h>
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

PlatformPaths::PlatformPaths(QProcessEnvironment environment, std::function<bool(const std::filesystem::path&)> pathExists)
    : m_environment(std::move(environment)), m_pathExists(std::move(pathExists))
{
    if (!m_pathExists)
        m_pathExists = [](const std::filesystem::path& path) { return ::access(path.c_str(), F_OK) == 0; };
}

ServiceManagerKind PlatformPaths::serviceManager() const
{
#ifdef __linux__
    if (m_environment.value(launchctlOverrideVariable).isEmpty() && m_pathExists(systemdBootedMarker))
        return ServiceManagerKind::systemd;
#endif
    return ServiceManagerKind::launchd;
}

SystemdPlaces PlatformPaths::systemdPlaces() const
{
    SystemdPlaces places;
    // Debian keeps systemctl in /usr/bin (with /bin its link); older layouts had only /bin.
    places.systemctlURL = m_pathExists("/usr/bin/systemctl") || !m_pathExists("/bin/systemctl")
        ? std::filesystem::path("/usr/bin/systemctl")
        : std::filesystem::path("/bin/systemctl");
    places.systemUnitFolder = systemUnitFolder;
    const QString configHome = m_environment.value("XDG_CONFIG_HOME");
    const std::filesystem::path userConfig
        = configHome.startsWith(u'/') ? pathFromLocal8Bit(configHome) : homeDirectory() / ".config";
    places.userUnitFolder = paths::standardized(userConfig / "systemd" / "user");
    if (m_pathExists("/usr/bin/pkexec"))
        places.pkexecURL = "/usr/bin/pkexec";
    return places;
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

PlatformTexts PlatformPaths::platformTexts() const
{
#ifdef __linux__
    if (m_environment.value(launchctlOverrideVariable).isEmpty()) {
        QFile osRelease(QStringLiteral("/etc/os-release"));
        const QByteArray text = osRelease.open(QIODevice::ReadOnly) ? osRelease.read(64 * 1024) : QByteArray();
        utsname machine{};
        ::uname(&machine);
        return PlatformTexts::forLinux(text.toStdString(), machine.machine);
    }
#endif
    return PlatformTexts();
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
