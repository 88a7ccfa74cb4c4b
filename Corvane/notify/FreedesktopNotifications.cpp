/*
 * Sends notices over D-Bus and matches the service's signals to them. A notice is sent without
 * waiting; when the reply brings the id the service gave it, the notice is stored under that id. A
 * later click looks the id up and reports the notice, and a close forgets it.
 */
#include "notify/FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace corvane {
namespace {

// The key of the notice's own button.
QString buttonKey(AttentionNotice::Action action)
{
    switch (action) {
    case AttentionNotice::Action::reinstate:
        return QStringLiteral("reinstate");
    case AttentionNotice::Action::startService:
        return QStringLiteral("start");
    case AttentionNotice::Action::showRunner:
        break;
    }
    return QStringLiteral("show");
}

// The order and the types of the arguments are fixed by the Notify method, so the explicit `uint`
// and `int` matter: D-Bus tells them apart.
QDBusMessage notifyMessage(const AttentionNotice& notice)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        FreedesktopNotifications::serviceName, FreedesktopNotifications::objectPath,
        FreedesktopNotifications::interfaceName, QStringLiteral("Notify"));
    // The list alternates key and label. A notice to start a service sends "default", "Show",
    // "start" and its own label.
    const QStringList actions{FreedesktopNotifications::defaultActionKey, QStringLiteral("Show"),
                              buttonKey(notice.action), QString::fromStdString(notice.actionLabel)};
    // The body may be read as markup by services that support it: names from outside stay text.
    const QString body = QString::fromStdString(notice.body).toHtmlEscaped();
    // The id 0 replaces no earlier notification, and -1 leaves the time on screen to the service.
    message << QStringLiteral("Corvane") << uint(0) << QStringLiteral("corvane")
            << QString::fromStdString(notice.summary) << body << actions
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("corvane")}} << int(-1);
    return message;
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    // These slots are matched by text at run time, so a changed slot signature must be changed
    // here too; the compiler does not check it.
    bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

bool FreedesktopNotifications::isAvailable() const
{
    QDBusConnectionInterface* bus = bus_.interface();
    if (!bus_.isConnected() || !bus)
        return false;
    if (bus->isServiceRegistered(QString::fromLatin1(serviceName)).value())
        return true;
    // A service that is not running still counts if the bus can start it, as the Notify call
    // itself then does.
    return bus->activatableServiceNames().value().contains(QString::fromLatin1(serviceName));
}

void FreedesktopNotifications::notify(const AttentionNotice& notice)
{
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notifyMessage(notice)), this);
    // The notice is captured as a copy because the caller's reference may be gone when the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* finished) { remember(finished, notice); });
}

void FreedesktopNotifications::remember(QDBusPendingCallWatcher* watcher, const AttentionNotice& notice)
{
    // An error reply carries no id, so nothing is stored.
    QDBusPendingReply<uint> reply = *watcher;
    if (!reply.isError())
        shown_[reply.value()] = notice;
    // Deleted later, not at once, because this runs inside the watcher's own signal.
    watcher->deleteLater();
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    auto shown = shown_.find(id);
    if (shown == shown_.end())
        return; // another application's notification
    // Copied so that the notice stays valid if a receiver of the signal causes the map entry to be
    // erased.
    const AttentionNotice notice = shown->second;
    emit invoked(notice, actionKey != QLatin1String(defaultActionKey));
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint)
{
    // The signal can also concern other applications' notifications; erasing an id that is not in
    // the map does nothing.
    shown_.erase(id);
}

} // namespace corvane
