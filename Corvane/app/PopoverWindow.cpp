/*
 * Shows the content as a frameless popup at the tray icon or as an ordinary window, sized to fit.
 * The content sits in a scroll area at a fixed width; fitToContent() sets the window's size and
 * placeAtAnchor() positions by that size, so fitting has to come first. popUp() stores the anchor,
 * which later content changes use again. Showing starts the whileShown task and hiding ends it. A
 * popup is deleted when it closes, so its owner must not keep a plain pointer past that.
 */
#include "app/PopoverWindow.h"

#include "app/Compositing.h"
#include "app/PopoverPlacement.h"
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
    // No screen is found when the anchor lies outside them all, for example in a gap between two
    // monitors.
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

} // namespace

PopoverWindow::PopoverWindow(Kind kind, const ContentFactory& makeContent, WhileShown whileShown, QWidget* parent)
    : QWidget(parent, flagsFor(kind))
    , kind_(kind)
    , whileShown_(std::move(whileShown))
{
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Corvane"));
    if (kind == Kind::popup) {
        setAttribute(Qt::WA_DeleteOnClose);
        // Settled before the first show, because WA_TranslucentBackground has to be set by then.
        frame_ = windowSystemComposites() ? Frame::rounded : Frame::square;
        // The corners outside the rounded frame show what lies beneath.
        if (frame_ == Frame::rounded)
            setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Content taller than the screen (many runners) scrolls instead of running off the screen.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitToContent() sizes the content itself; a resizing scroll area would work against it.
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_);
    content_ = makeContent(this);
    if (content_) {
        scroll_->setWidget(content_);
        content_->installEventFilter(this);
    }
    if (frame_ != Frame::none) {
        // The frame paints the background; what lies above it lets it show through.
        scroll_->viewport()->setAutoFillBackground(false);
        // setWidget() switches this on for the widget it takes, so it can only be switched off
        // afterwards.
        if (content_)
            content_->setAutoFillBackground(false);
    }
    fitToContent();
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::popUp(const QRect& iconGeometry, const QPoint& pointer)
{
    iconGeometry_ = iconGeometry;
    pointer_ = pointer;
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
    // fitToContent() adds the bar's width only when the content is too tall, so a wider window
    // means it scrolls.
    return width() > popoverWidth;
}

int PopoverWindow::contentHeight() const
{
    if (!content_)
        return 1;
    // Wrapped text needs more height at a narrow width, so the height is asked for at the
    // popover's own width where the content supports that. The floor of 1 guards against an empty
    // or negative hint.
    const int hinted = content_->hasHeightForWidth() ? content_->heightForWidth(popoverWidth)
                                                      : content_->sizeHint().height();
    return std::max({hinted, content_->minimumHeight(), 1});
}

void PopoverWindow::fitToContent()
{
    const QRect anchor = PopoverPlacement::anchor(iconGeometry_, pointer_);
    // One gap is kept free above and one below: on a screen with 1040 available rows the limit is
    // 1032, so content 1500 high gets a window of 1032 with a scroll bar, and content 600 high
    // gets 600.
    const int available = std::max(1, screenHolding(anchor)->availableGeometry().height() - 2 * PopoverPlacement::gap);
    const int height = contentHeight();
    const bool tooTall = height > available;
    // The content keeps its full height even when the window is shorter. This resize sends an
    // event that queues followContent(), but resizing to the same size sends none, so it settles
    // once the height stays the same.
    if (content_)
        content_->resize(popoverWidth, height);
    // The scroll bar goes beside the content, never over it.
    const int barWidth = tooTall ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    setFixedSize(popoverWidth + barWidth, tooTall ? available : height);
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The content changed screens: follow its height, and keep a popup on its anchor (a popup
    // above a bottom panel grows upwards). A layout request is followed once the content has
    // handled it.
    if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &PopoverWindow::followContent, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::followContent()
{
    fitToContent();
    // A plain window stays where the user put it, and a hidden popup is placed by popUp().
    if (kind_ == Kind::popup && isVisible())
        placeAtAnchor();
}

void PopoverWindow::placeAtAnchor()
{
    const QRect anchor = PopoverPlacement::anchor(iconGeometry_, pointer_);
    move(PopoverPlacement::topLeft(iconGeometry_, pointer_, screenHolding(anchor)->availableGeometry(), size()));
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    if (frame_ == Frame::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = frame_ == Frame::rounded ? cornerRadius : 0;
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget: at a
    // width of 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to 300.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(ui::color(ui::Tone::primary, ui::isDark(palette()) ? 22 : 16, palette()), 1));
    painter.drawPath(shape);
}

bool PopoverWindow::event(QEvent* event)
{
    // Closing deletes a popup only later, from the event loop, so handing the event on below still
    // works on a live object.
    if (event->type() == QEvent::WindowDeactivate && kind_ == Kind::popup)
        close();
    return QWidget::event(event);
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event can come while the task already runs; the check keeps it from being started
    // twice.
    if (!shownTask_ && whileShown_)
        shownTask_ = whileShown_();
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    // The task ends before hidden() is emitted, so its listeners no longer find it running.
    shownTask_.reset();
    QWidget::hideEvent(event);
    emit hidden();
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    // The application ends through the quit path (which closes no window), so any close asked of
    // the window is the user's.
    if (kind_ == Kind::window && onCloseRequested) {
        // Ignoring the event keeps the window open, so the callback can show the quit confirmation
        // in it. Without a callback the window simply closes.
        event->ignore();
        onCloseRequested();
        return;
    }
    QWidget::closeEvent(event);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    // Only keys the focused content leaves unhandled arrive here, so a field in it can use Escape
    // for itself first.
    if (kind_ == Kind::popup && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvane
