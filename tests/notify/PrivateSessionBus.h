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

    const QString& address() const { return address_; }
    QString failure() const { return failure_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QString failure_;
};

} // namespace corvane::testing
