/*
 * Measures, positions and paints the tooltip's plate inside a slightly larger widget that leaves
 * room for the shadow. The text determines the plate's size, so setText comes before place, which
 * asks center for the middle point and adds the margin around the plate. Painting takes the same
 * margin off again.
 */
#include "views/tooltip/RunnerTooltipBubble.h"

#include "views/widgets/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

constexpr int horizontalInset = 8;
constexpr int verticalInset = 4;
// The widest ring reaches 6 points out and the shadow is shifted 2 down, so it needs 8 of these 9
// points; a smaller margin could clip it.
constexpr int shadowMargin = 9;
constexpr double cornerRadius = 6;

} // namespace

RunnerTooltipBubble::RunnerTooltipBubble(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(ui::textFont(11, QFont::Medium));
    // An explicitly hidden child stays hidden when its parent is shown, so the bubble waits for a
    // show call of its own.
    hide();
}

QPointF RunnerTooltipBubble::center(QSizeF bubbleSize, QRectF targetRect, QSizeF containerSize)
{
    const double halfWidth = bubbleSize.width() / 2;
    const double halfHeight = bubbleSize.height() / 2;
    // Room above means the 6 point gap plus 6 more to the top. For a plate 22 high and a target
    // top of 40, 40 > 34 puts the centre at 40 - 6 - 11 = 23; a top of 30 sends it below.
    const double y = targetRect.top() > bubbleSize.height() + 12 ? targetRect.top() - 6 - halfHeight
                                                                 : targetRect.bottom() + 6 + halfHeight;
    const double low = halfWidth + 8;
    // std::clamp requires low <= high. A plate 100 wide in a container 100 wide gives low 58 and a
    // raw limit of 42, so high is lifted to 58 and the left margin wins.
    const double high = std::max(low, containerSize.width() - 8 - halfWidth);
    return {std::clamp(targetRect.center().x(), low, high), y};
}

void RunnerTooltipBubble::setText(const QString& text)
{
    text_ = text;
    setAccessibleName(text);
    resize(bubbleSize() + QSize(2 * shadowMargin, 2 * shadowMargin));
    update();
}

QSize RunnerTooltipBubble::bubbleSize() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 2 * horizontalInset + 1, metrics.height() + 2 * verticalInset};
}

QRect RunnerTooltipBubble::bubbleGeometry() const
{
    return geometry().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void RunnerTooltipBubble::place(QRectF targetRect, QSizeF containerSize)
{
    const QSize size = bubbleSize();
    const QPointF middle = center(size, targetRect, containerSize);
    const QPoint topLeft(static_cast<int>(std::lround(middle.x() - size.width() / 2.0)),
                         static_cast<int>(std::lround(middle.y() - size.height() / 2.0)));
    setGeometry(QRect(topLeft, size).adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
}

void RunnerTooltipBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow 2 points down: rings of falling opacity around the plate, black at 25 percent in all.
    painter.setPen(Qt::NoPen);
    // Each pass fills a whole rounded rectangle, from alpha 4 at ring 6 to alpha 9 at ring 1. The
    // fills overlap, so the shadow is darkest next to the plate.
    for (int ring = 6; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 10 - ring));
        painter.drawRoundedRect(plate.translated(0, 2).adjusted(-ring, -ring, ring, ring), cornerRadius + ring,
                                cornerRadius + ring);
    }
    QPainterPath shape;
    shape.addRoundedRect(plate, cornerRadius, cornerRadius);
    QColor material = palette().color(QPalette::ToolTipBase);
    material.setAlphaF(0.96f);
    painter.fillPath(shape, material);
    painter.setPen(QPen(ui::color(ui::Tone::primary, 15, palette()), 0.5));
    painter.drawPath(shape);
    painter.setFont(font());
    painter.setPen(ui::color(ui::Tone::primary, palette()));
    painter.drawText(plate, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace corvane
