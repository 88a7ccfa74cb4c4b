#pragma once

#include "app/PopoverWindow.h"
#include "state/MenuBarStatus.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace corvane {

class PopoverViewModel;

// The menu-bar item: a tray icon showing the menu-bar label that opens the popover under it; or,
// where the desktop has no tray, the same popover in a small normal window with the label as its
// icon. The label follows the coordinator's `runners` and `now` and is drawn again only when the
// status it shows changes. The popover is built when opened and rebuilt after it was closed.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    struct Label {
        QIcon icon;
        QString spokenLabel;
    };
    using LabelRenderer = std::function<Label(const MenuBarStatus&)>;
    enum class Presentation { tray, window };

    struct Popover {
        PopoverWindow::ContentFactory makeContent;
        PopoverWindow::WhileShown whileShown;
        // The normal window's close button (there is no tray to reopen it from).
        std::function<void()> onWindowCloseRequested;
    };

    StatusItem(PopoverViewModel& viewModel, Presentation presentation, LabelRenderer renderLabel, Popover popover,
               QObject* parent = nullptr);
    ~StatusItem() override;

    // A tray where the desktop has one, else the window.
    static Presentation presentationForThisDesktop();

    Presentation presentation() const { return presentation_; }
    // Shows the tray icon, or opens the window.
    void show();
    // A click on the tray icon: opens the popover, or closes it when it is open.
    void togglePopover();
    void openPopover();
    void closePopover();
    // Closes a popup (a modal dialog is about to open); leaves the normal window open.
    void dismissPopup();
    // The tray icon; null in the window presentation.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // The popover while it exists (closed popups are gone).
    PopoverWindow* popover() const { return popover_; }

    QIcon icon() const { return icon_; }
    QString toolTip() const { return toolTip_; }
    // How many times the label was drawn.
    int labelRenderCount() const { return labelRenders_; }

private:
    void refreshLabel();
    PopoverWindow* buildPopover(PopoverWindow::Kind kind);
    QRect trayGeometry() const;

    PopoverViewModel& viewModel_;
    Presentation presentation_;
    LabelRenderer renderLabel_;
    Popover popoverSetup_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QPointer<PopoverWindow> popover_;
    // When the popup last closed: the press outside that closed it may be the click on the icon.
    QElapsedTimer sincePopupClosed_;
    std::optional<MenuBarStatus> shownStatus_;
    QIcon icon_;
    QString toolTip_;
    int labelRenders_ = 0;
};

} // namespace corvane
