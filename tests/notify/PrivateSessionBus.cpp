#include "PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

#include <cstring>

namespace corvane::testing {
namespace {

// The session bus's own rules (as the machine's session.conf has them), with no service folders.
const char* const sessionConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::PrivateSessionBus()
    : m_daemon(std::make_unique<QProcess>())
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // A session bus without the machine's service files: a notification daemon installed on the
    // host (dunst, say) would otherwise be activatable here, and started by the tests.
    const QString config = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(sessionConfig) != qint64(std::strlen(sessionConfig))) {
        m_failure = QStringLiteral("could not write the bus configuration");
        return;
    }
    file.close();
    // --nofork keeps the daemon our child, so ending it ends the bus; the address comes on stdout.
    m_daemon->start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
    // Generous: a loaded machine may take a while to start a process.
    if (!m_daemon->waitForStarted(30'000)) {
        m_failure = QStringLiteral("dbus-daemon did not start");
        return;
    }
    while (!m_daemon->canReadLine() && m_daemon->waitForReadyRead(30'000)) {
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty())
        m_failure = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon->readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon->state() == QProcess::NotRunning)
        return;
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(30'000)) {
        m_daemon->kill();
        m_daemon->waitForFinished(30'000);
    }
}

} // namespace corvane::testing
