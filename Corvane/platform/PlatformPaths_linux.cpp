/*
 * Chooses the service manager, the platform texts and the gh locations on Linux. A non-empty
 * launchctl override makes the first two answer as on macOS, whatever the machine runs.
 */
#include "platform/PlatformPaths.h"

#include <QFile>

#include <sys/utsname.h>

namespace corvane {

ServiceManagerKind PlatformPaths::serviceManager() const
{
    if (environment_.value(launchctlOverrideVariable).isEmpty() && pathExists_(systemdBootedMarker))
        return ServiceManagerKind::systemd;
    return ServiceManagerKind::launchd;
}

PlatformTexts PlatformPaths::platformTexts() const
{
    if (!environment_.value(launchctlOverrideVariable).isEmpty())
        return PlatformTexts();
    QFile osRelease(QStringLiteral("/etc/os-release"));
    // A file that cannot be opened gives empty text, which still goes to forLinux with the machine
    // name.
    const QByteArray text = osRelease.open(QIODevice::ReadOnly) ? osRelease.read(64 * 1024) : QByteArray();
    // Zeroed, so the name is an empty string if uname fails.
    utsname machine{};
    ::uname(&machine);
    return PlatformTexts::forLinux(text.toStdString(), machine.machine);
}

std::vector<std::filesystem::path> PlatformPaths::ghSearchPlaces() const
{
    // After the two places of a Homebrew install, the distribution's own package.
    return {"/opt/homebrew/bin/gh", "/usr/local/bin/gh", "/usr/bin/gh"};
}

} // namespace corvane
