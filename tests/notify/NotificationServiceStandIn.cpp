/*
 * Answers notification calls that arrive over D-Bus and keeps each Notify call in memory for the
 * test to compare. Calls enter through slots exported at one object path, and signals leave
 * through emitSignal on the same connection, so replies and signals reach a listener in the order
 * they were sent. Calls are handled only while the owning thread's event loop runs.
 */
#include "NotificationServiceStandIn.h"

#include <QDBusMessage>

namespace corvane::testing {
namespace {

// Qt looks connections up by this name across the process, so the destructor must use the same
// one.
const QString connectionName = QStringLiteral("notification-service-stand-in");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

NotificationServiceStandIn::NotificationServiceStandIn(const QString& address)
    : connection_(QDBusConnection::connectToBus(address, connectionName))
{
    // Each step runs only if the one before it succeeded: the object is never exported without
    // owning the bus name.
    registered_ = connection_.isConnected() && connection_.registerService(interface)
        && connection_.registerObject(path, this, QDBusConnection::ExportAllSlots);
}

NotificationServiceStandIn::~NotificationServiceStandIn()
{
    connection_.unregisterObject(path);
    // This drops the name; the connection itself closes once connection_, the remaining reference,
    // is destroyed.
    QDBusConnection::disconnectFromBus(connectionName);
}

uint NotificationServiceStandIn::Notify(const QString& appName, uint replacesID, const QString& appIcon,
                                        const QString& summary, const QString& body, const QStringList& actions,
                                        const QVariantMap&, int expireTimeout)
{
    // A replacement keeps its id and leaves nextID_ alone: fresh gives 1, replacing 1 gives 1, the
    // next fresh one gives 2. All three calls are recorded.
    const uint id = replacesID != 0 ? replacesID : nextID_++;
    received_.push_back({id, appName, appIcon, summary, body, actions, expireTimeout});
    return id;
}

void NotificationServiceStandIn::CloseNotification(uint id)
{
    // The id is not looked up, so the signal goes out for unknown ids too. uint keeps the reason
    // unsigned on the wire.
    emitSignal(QStringLiteral("NotificationClosed"), {id, uint(3)}); // 3: closed by a call
}

QStringList NotificationServiceStandIn::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

QString NotificationServiceStandIn::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    // Qt sends the reference parameters as further reply values after the returned name.
    vendor = QStringLiteral("Corvane tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("stand-in");
}

void NotificationServiceStandIn::invoke(uint id, const QString& actionKey)
{
    emitSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

void NotificationServiceStandIn::emitSignal(const QString& name, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    connection_.send(message);
}

} // namespace corvane::testing
