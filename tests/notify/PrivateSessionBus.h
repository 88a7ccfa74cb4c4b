#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace corvane::testing {

// A session bus of the test's own: the machine's dbus-daemon with a session configuration that
// starts no service by itself, ended (and waited for) when the object goes. `address()` is empty when it could not start.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return m_address; }
    QString failure() const { return m_failure; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_failure;
};

} // namespace corvane::testing
