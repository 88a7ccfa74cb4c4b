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
    : daemon_(std::make_unique<QProcess>())
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        failure_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // A session bus without the machine's service files: a notification daemon installed on the
    // host (dunst, say) would otherwise be activatable here, and started by the tests.
    const QString config = folder_.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!folder_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(sessionConfig) != qint64(std::strlen(sessionConfig))) {
        failure_ = QStringLiteral("could not write the bus configuration");
        return;
    }
    file.close();
    // --nofork keeps the daemon our child, so ending it ends the bus; the address comes on stdout.
    daemon_->start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
    // Generous: a loaded machine may take a while to start a process.
    if (!daemon_->waitForStarted(30'000)) {
        failure_ = QStringLiteral("dbus-daemon did not start");
        return;
    }
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(30'000)) {
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
    if (address_.isEmpty())
        failure_ = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(daemon_->readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemon_->state() == QProcess::NotRunning)
        return;
    daemon_->terminate();
    if (!daemon_->waitForFinished(30'000)) {
        daemon_->kill();
        daemon_->waitForFinished(30'000);
    }
}

} // namespace corvane::testing
