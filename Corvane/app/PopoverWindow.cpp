#include "PopoverWindow.h"

#include "PopoverPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

Qt::WindowFlags flagsFor(PopoverWindow::Kind kind)
{
    return kind == PopoverWindow::Kind::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
}

QScreen* screenHolding(const QRect& anchor)
{
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

} // namespace

PopoverWindow::PopoverWindow(Kind kind, const ContentFactory& makeContent, WhileShown whileShown, QWidget* parent)
    : QWidget(parent, flagsFor(kind))
    , m_kind(kind)
    , m_whileShown(std::move(whileShown))
{
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Corvane"));
    if (kind == Kind::popup)
        setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = makeContent(this);
    if (m_content)
        layout->addWidget(m_content, 0, Qt::AlignTop);
    setFixedWidth(popoverWidth);
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::popUp(const QRect& iconGeometry, const QPoint& pointer)
{
    m_iconGeometry = iconGeometry;
    m_pointer = pointer;
    resize(fittedSize());
    placeAtAnchor();
    show();
    raise();
    activateWindow();
}

void PopoverWindow::openAsWindow()
{
    resize(fittedSize());
    show();
    raise();
    activateWindow();
}

QSize PopoverWindow::fittedSize() const
{
    const QRect anchor = PopoverPlacement::anchor(m_iconGeometry, m_pointer);
    const int available = screenHolding(anchor)->availableGeometry().height() - 2 * PopoverPlacement::gap;
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(popoverWidth)
                                                     : layout()->totalSizeHint().height();
    return {popoverWidth, std::clamp(wanted, 1, std::max(1, available))};
}

void PopoverWindow::placeAtAnchor()
{
    const QRect anchor = PopoverPlacement::anchor(m_iconGeometry, m_pointer);
    move(PopoverPlacement::topLeft(m_iconGeometry, m_pointer, screenHolding(anchor)->availableGeometry(), size()));
}

bool PopoverWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        // The content changed screens: follow its height, and keep a popup on its anchor (a popup
        // above a bottom panel grows upwards).
        const bool handled = QWidget::event(event);
        if (isVisible()) {
            resize(fittedSize());
            if (m_kind == Kind::popup)
                placeAtAnchor();
        }
        return handled;
    }
    case QEvent::WindowDeactivate:
        if (m_kind == Kind::popup)
            close();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownTask && m_whileShown)
        m_shownTask = m_whileShown();
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    m_shownTask.reset();
    QWidget::hideEvent(event);
    emit hidden();
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    // The application ends through the quit path (which closes no window), so any close asked of
    // the window is the user's.
    if (m_kind == Kind::window && onCloseRequested) {
        event->ignore();
        onCloseRequested();
        return;
    }
    QWidget::closeEvent(event);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_kind == Kind::popup && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvane
