#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace corvane::testing {

// One Notify call as the service received it.
struct ReceivedNotification {
    uint id = 0;
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    int expireTimeout = 0;
};

// The desktop notification service, as the freedesktop notification specification describes it:
// registered as org.freedesktop.Notifications, Notify answers a fresh id, CloseNotification
// emits NotificationClosed, and a click is the ActionInvoked signal (`invoke`). Records what it
// was sent.
class NotificationServiceStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Registers on a connection of its own to the bus at `address`; `registered()` says whether it could.
    explicit NotificationServiceStandIn(const QString& address);
    ~NotificationServiceStandIn() override;

    bool registered() const { return registered_; }
    const std::vector<ReceivedNotification>& received() const { return received_; }
    // The user clicks the notification (action "default") or one of its buttons.
    void invoke(uint id, const QString& actionKey);

public slots:
    uint Notify(const QString& appName, uint replacesID, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    void emitSignal(const QString& name, const QVariantList& arguments);

    QDBusConnection connection_;
    bool registered_ = false;
    uint nextID_ = 1;
    std::vector<ReceivedNotification> received_;
};

} // namespace corvane::testing
