#pragma once

#include "attention/AttentionNotice.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <map>

class QDBusPendingCallWatcher;

namespace corvane {

// The desktop's notification service (org.freedesktop.Notifications on the session bus): sends a
// notice with its button and reports which notice the user clicked. Calls never wait for the
// service, so a slow or hung one cannot stall the user-interface thread.
class FreedesktopNotifications final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";
    // The action key the service reports for a click on the notification itself.
    static constexpr const char* defaultActionKey = "default";

    explicit FreedesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    // Whether a notification service runs on the bus or the bus can start one.
    bool isAvailable() const;
    void notify(const AttentionNotice& notice);

signals:
    // `onButton`: the notice's own button, else a click on the notification.
    void invoked(const corvane::AttentionNotice& notice, bool onButton);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void remember(QDBusPendingCallWatcher* watcher, const AttentionNotice& notice);

    QDBusConnection bus_;
    // The notices the service still shows, by the id it gave them.
    std::map<uint, AttentionNotice> shown_;
};

} // namespace corvane
