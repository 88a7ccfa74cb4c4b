#include "PrivateSessionBus.h"

#include <QStandardPaths>

namespace corvane::testing {

PrivateSessionBus::PrivateSessionBus()
    : m_daemon(std::make_unique<QProcess>())
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // --nofork keeps the daemon our child, so ending it ends the bus; the address comes on stdout.
    m_daemon->start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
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
