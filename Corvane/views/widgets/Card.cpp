/*
 * Paints a rounded, outlined block behind the widgets in its own vertical stack, working out the
 * colours from the look and the palette at each paint, so a new look needs only a repaint.
 */
#include "views/widgets/Card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

CardLook CardLook::banner(bool isError)
{
    CardLook look;
    look.cornerRadius = 14;
    if (isError) {
        look.outline = Tone::red;
        look.outlinePercent = 30;
    }
    return look;
}

Card::Card(const CardLook& look, QMargins padding, int spacing, QWidget* parent)
    : QWidget(parent), look_(look), stack_(new QVBoxLayout(this))
{
    stack_->setContentsMargins(padding);
    stack_->setSpacing(spacing);
}

void Card::setLook(const CardLook& look)
{
    look_ = look;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on the path, so half a pixel of inset keeps the outline inside the
    // widget: a width of 100 gives a path from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, look_.cornerRadius, look_.cornerRadius);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, color(look_.fill, look_.fillTopPercent, palette()));
    fill.setColorAt(1, color(look_.fill, look_.fillBottomPercent, palette()));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(color(look_.outline, look_.outlinePercent, palette()), 1));
    painter.drawPath(shape);
}

} // namespace corvane::ui
