#include "PopoverWindow.h"

#include "Compositing.h"
#include "PopoverPlacement.h"
#include "views/widgets/ViewStyle.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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
    if (kind == Kind::popup) {
        setAttribute(Qt::WA_DeleteOnClose);
        m_frame = windowSystemComposites() ? Frame::rounded : Frame::square;
        // The corners outside the rounded frame show what lies beneath.
        if (m_frame == Frame::rounded)
            setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Content taller than the screen (many runners) scrolls instead of running off the screen.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    layout->addWidget(m_scroll);
    m_content = makeContent(this);
    if (m_content) {
        m_scroll->setWidget(m_content);
        m_content->installEventFilter(this);
    }
    if (m_frame != Frame::none) {
        // The frame paints the background; what lies above it lets it show through.
        m_scroll->viewport()->setAutoFillBackground(false);
        if (m_content)
            m_content->setAutoFillBackground(false);
    }
    fitToContent();
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::popUp(const QRect& iconGeometry, const QPoint& pointer)
{
    m_iconGeometry = iconGeometry;
    m_pointer = pointer;
    fitToContent();
    placeAtAnchor();
    show();
    raise();
    activateWindow();
}

void PopoverWindow::openAsWindow()
{
    fitToContent();
    show();
    raise();
    activateWindow();
}

bool PopoverWindow::scrolls() const
{
    return width() > popoverWidth;
}

int PopoverWindow::contentHeight() const
{
    if (!m_content)
        return 1;
    const int hinted = m_content->hasHeightForWidth() ? m_content->heightForWidth(popoverWidth)
                                                      : m_content->sizeHint().height();
    return std::max({hinted, m_content->minimumHeight(), 1});
}

void PopoverWindow::fitToContent()
{
    const QRect anchor = PopoverPlacement::anchor(m_iconGeometry, m_pointer);
    const int available = std::max(1, screenHolding(anchor)->availableGeometry().height() - 2 * PopoverPlacement::gap);
    const int height = contentHeight();
    const bool tooTall = height > available;
    if (m_content)
        m_content->resize(popoverWidth, height);
    // The scroll bar goes beside the content, never over it.
    const int barWidth = tooTall ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    setFixedSize(popoverWidth + barWidth, tooTall ? available : height);
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The content changed screens: follow its height, and keep a popup on its anchor (a popup
    // above a bottom panel grows upwards). A layout request is followed once the content has
    // handled it.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &PopoverWindow::followContent, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::followContent()
{
    fitToContent();
    if (m_kind == Kind::popup && isVisible())
        placeAtAnchor();
}

void PopoverWindow::placeAtAnchor()
{
    const QRect anchor = PopoverPlacement::anchor(m_iconGeometry, m_pointer);
    move(PopoverPlacement::topLeft(m_iconGeometry, m_pointer, screenHolding(anchor)->availableGeometry(), size()));
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    if (m_frame == Frame::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_frame == Frame::rounded ? cornerRadius : 0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(ui::color(ui::Tone::primary, ui::isDark(palette()) ? 22 : 16, palette()), 1));
    painter.drawPath(shape);
}

bool PopoverWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && m_kind == Kind::popup)
        close();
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
