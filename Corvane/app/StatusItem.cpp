/*
 * Keeps a label and a popover in step with the view model, shown through a tray icon or as a
 * normal window. Clicks on the icon reach togglePopover, and opening reuses the window popover_
 * points to or has buildPopover make one. A popup reports its closing through hidden, whose
 * handler clears popover_ so that the next opening starts afresh. A normal window is only hidden
 * by closePopover and is used again.
 */
#include "app/StatusItem.h"

#include "model/PopoverViewModel.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <utility>

namespace corvane {

StatusItem::StatusItem(PopoverViewModel& viewModel, Presentation presentation, LabelRenderer renderLabel,
                       Popover popover, QObject* parent)
    : QObject(parent)
    , viewModel_(viewModel)
    , presentation_(presentation)
    , renderLabel_(std::move(renderLabel))
    , popoverSetup_(std::move(popover))
{
    if (presentation_ == Presentation::tray) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePopover();
        });
    }
    connect(&viewModel_, &PopoverViewModel::runnersChanged, this, &StatusItem::refreshLabel);
    connect(&viewModel_, &PopoverViewModel::nowChanged, this, &StatusItem::refreshLabel);
    // Drawn once here so that the tray icon has its image before show, and buildPopover has an
    // icon to hand on.
    refreshLabel();
}

StatusItem::~StatusItem()
{
    // The popover is built without a parent, so it has to be deleted here; popover_ is null if it
    // has already gone.
    delete popover_.data();
}

StatusItem::Presentation StatusItem::presentationForThisDesktop()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? Presentation::tray : Presentation::window;
}

void StatusItem::show()
{
    if (tray_)
        tray_->show();
    else
        openPopover();
}

void StatusItem::togglePopover()
{
    if (popover_ && popover_->isVisible()) {
        closePopover();
        return;
    }
    // With a double-click interval of 400 ms, a click 50 ms after the popup closed is taken for
    // the one that closed it and is ignored. Without this the popup would reopen at once.
    // Invalidating the timer means that only one click is swallowed, and the next one opens the
    // popup.
    if (sincePopupClosed_.isValid() && sincePopupClosed_.elapsed() < QApplication::doubleClickInterval()) {
        sincePopupClosed_.invalidate();
        return;
    }
    openPopover();
}

void StatusItem::openPopover()
{
    if (presentation_ == Presentation::window) {
        PopoverWindow* window = popover_ ? popover_.data() : buildPopover(PopoverWindow::Kind::window);
        window->openAsWindow();
        return;
    }
    PopoverWindow* popup = popover_ ? popover_.data() : buildPopover(PopoverWindow::Kind::popup);
    popup->popUp(trayGeometry(), QCursor::pos());
}

void StatusItem::closePopover()
{
    if (!popover_)
        return;
    // A normal window is hidden rather than closed, because closing it would ask onCloseRequested
    // as its close button does.
    if (popover_->kind() == PopoverWindow::Kind::popup)
        popover_->close();
    else
        popover_->hide();
}

void StatusItem::dismissPopup()
{
    if (popover_ && popover_->kind() == PopoverWindow::Kind::popup)
        popover_->close();
}

PopoverWindow* StatusItem::buildPopover(PopoverWindow::Kind kind)
{
    auto* window = new PopoverWindow(kind, popoverSetup_.makeContent, popoverSetup_.whileShown);
    window->setWindowIcon(icon_);
    if (kind == PopoverWindow::Kind::window)
        window->onCloseRequested = popoverSetup_.onWindowCloseRequested;
    else
        connect(window, &PopoverWindow::hidden, this, [this, window] {
            // A closed popup deletes itself; the next click builds a new one.
            if (popover_ == window)
                popover_ = nullptr;
            // Deletion waits for the event loop because the window is still in the middle of
            // emitting hidden.
            window->deleteLater();
            sincePopupClosed_.start();
        });
    popover_ = window;
    return window;
}

QRect StatusItem::trayGeometry() const
{
    return tray_ ? tray_->geometry() : QRect();
}

void StatusItem::refreshLabel()
{
    const MenuBarStatus status = viewModel_.menuBarStatus();
    // shownStatus_ starts empty and so differs from any status, which makes the first call draw.
    // Later a tick of now that leaves the status equal ends here.
    if (shownStatus_ == status)
        return;
    shownStatus_ = status;
    const Label label = renderLabel_(status);
    ++labelRenders_;
    icon_ = label.icon;
    toolTip_ = label.spokenLabel;
    if (tray_) {
        tray_->setIcon(icon_);
        tray_->setToolTip(toolTip_);
    }
    if (popover_)
        popover_->setWindowIcon(icon_);
}

} // namespace corvane
