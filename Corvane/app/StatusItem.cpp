#include "StatusItem.h"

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
    , m_viewModel(viewModel)
    , m_presentation(presentation)
    , m_renderLabel(std::move(renderLabel))
    , m_popoverParts(std::move(popover))
{
    if (m_presentation == Presentation::tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePopover();
        });
    }
    connect(&m_viewModel, &PopoverViewModel::runnersChanged, this, &StatusItem::refreshLabel);
    connect(&m_viewModel, &PopoverViewModel::nowChanged, this, &StatusItem::refreshLabel);
    refreshLabel();
}

StatusItem::~StatusItem()
{
    delete m_popover.data();
}

StatusItem::Presentation StatusItem::presentationForThisDesktop()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? Presentation::tray : Presentation::window;
}

void StatusItem::show()
{
    if (m_tray)
        m_tray->show();
    else
        openPopover();
}

void StatusItem::togglePopover()
{
    if (m_popover && m_popover->isVisible()) {
        closePopover();
        return;
    }
    if (m_sincePopupClosed.isValid() && m_sincePopupClosed.elapsed() < QApplication::doubleClickInterval()) {
        m_sincePopupClosed.invalidate();
        return;
    }
    openPopover();
}

void StatusItem::openPopover()
{
    if (m_presentation == Presentation::window) {
        PopoverWindow* window = m_popover ? m_popover.data() : buildPopover(PopoverWindow::Kind::window);
        window->openAsWindow();
        return;
    }
    PopoverWindow* popup = m_popover ? m_popover.data() : buildPopover(PopoverWindow::Kind::popup);
    popup->popUp(trayGeometry(), QCursor::pos());
}

void StatusItem::closePopover()
{
    if (!m_popover)
        return;
    if (m_popover->kind() == PopoverWindow::Kind::popup)
        m_popover->close();
    else
        m_popover->hide();
}

void StatusItem::dismissPopup()
{
    if (m_popover && m_popover->kind() == PopoverWindow::Kind::popup)
        m_popover->close();
}

PopoverWindow* StatusItem::buildPopover(PopoverWindow::Kind kind)
{
    auto* window = new PopoverWindow(kind, m_popoverParts.makeContent, m_popoverParts.whileShown);
    window->setWindowIcon(m_icon);
    if (kind == PopoverWindow::Kind::window)
        window->onCloseRequested = m_popoverParts.onWindowCloseRequested;
    else
        connect(window, &PopoverWindow::hidden, this, [this, window] {
            // A closed popup deletes itself; the next click builds a new one.
            if (m_popover == window)
                m_popover = nullptr;
            window->deleteLater();
            m_sincePopupClosed.start();
        });
    m_popover = window;
    return window;
}

QRect StatusItem::trayGeometry() const
{
    return m_tray ? m_tray->geometry() : QRect();
}

void StatusItem::refreshLabel()
{
    const MenuBarStatus status = m_viewModel.menuBarStatus();
    if (m_shownStatus == status)
        return;
    m_shownStatus = status;
    const Label label = m_renderLabel(status);
    ++m_labelRenders;
    m_icon = label.icon;
    m_toolTip = label.spokenLabel;
    if (m_tray) {
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_toolTip);
    }
    if (m_popover)
        m_popover->setWindowIcon(m_icon);
}

} // namespace corvane
