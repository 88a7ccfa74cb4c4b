#pragma once

#include "attention/AttentionEvents.h"
#include "attention/AttentionNotice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

class FreedesktopNotifications;
class PopoverViewModel;

// After every full refresh, asks the attention events what is news and tells the user: through
// the desktop's notification service where one runs, else through the tray's own message. The
// episodes are followed even while notifications are turned off, so turning them on again does not
// announce what was already so.
class AttentionNotifier final : public QObject {
    Q_OBJECT
public:
    // The tray's message (QSystemTrayIcon::showMessage); empty where there is no tray.
    using TrayMessage = std::function<void(const QString& summary, const QString& body)>;

    AttentionNotifier(PopoverViewModel& viewModel, std::function<bool()> enabled,
                      FreedesktopNotifications* desktop, TrayMessage trayMessage, QObject* parent = nullptr);

    // One step of the events over the coordinator's current picture; sends what is news.
    void evaluate();
    // The tray message was clicked: the last notice it showed.
    void trayMessageClicked();

signals:
    // The user clicked a notice: open the popover at its runner (`onButton`: its own button).
    void activated(const corvane::AttentionNotice& notice, bool onButton);

private:
    void send(const AttentionNotice& notice);

    PopoverViewModel& viewModel_;
    std::function<bool()> enabled_;
    QPointer<FreedesktopNotifications> desktop_;
    TrayMessage trayMessage_;
    AttentionEvents::Memory memory_;
    std::optional<AttentionNotice> lastTrayNotice_;
};

} // namespace corvane
