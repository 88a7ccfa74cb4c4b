/*
 * Draws a check box and a switch on top of Qt's button class, which keeps the checked state and
 * sends the signals, and a row that makes its whole area act for its check box. Painting reads
 * isChecked() each time, so there is no second copy of the state. The row passes a completed left
 * click to the box with click(), so listeners need to follow the box alone.
 */
#include "views/widgets/Toggles.h"

#include "views/widgets/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {
namespace {

constexpr int boxSize = 15;
constexpr int labelGap = 7;

} // namespace

CheckBox::CheckBox(const QString& label, const QFont& labelFont, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setFont(labelFont);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckBox::sizeHint() const
{
    if (text().isEmpty())
        return {boxSize, boxSize};
    const QFontMetrics metrics(font());
    return {boxSize + labelGap + metrics.horizontalAdvance(text()) + 1, std::max(boxSize, metrics.height())};
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // lightPalette() and darkPalette() give disabled text the same colour as enabled text, so the
    // dimming is done here, for box and label alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF box(0.5, (height() - boxSize) / 2.0 + 0.5, boxSize - 1, boxSize - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    if (isChecked()) {
        painter.fillPath(shape, color(Tone::accent, palette()));
        const int mark = boxSize - 5;
        const QImage check = Glyphs::tintedImage(QStringLiteral("checkmark"), QSize(mark, mark), Qt::white, devicePixelRatioF());
        // The box is 14 wide from 0.5, so its centre is at 7.5 and the 10-wide mark starts at 2.5.
        painter.drawImage(QPointF(box.center().x() - mark / 2.0, box.center().y() - mark / 2.0), check);
    } else {
        painter.fillPath(shape, isDark(palette()) ? color(Tone::primary, 10, palette()) : QColor(Qt::white));
        painter.setPen(QPen(color(Tone::primary, 30, palette()), 1));
        painter.drawPath(shape);
    }
    if (text().isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(color(Tone::primary, palette()));
    painter.drawText(rect().adjusted(boxSize + labelGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? color(Tone::green, palette()) : color(Tone::primary, 16, palette()));
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    // At 34 by 20 the track spans 1 to 33 and the knob is 14 wide, so it starts at 3 when off and
    // at 33 - 2 - 14 = 17 when on, 2 from either end.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace corvane::ui

#include <QHBoxLayout>
#include <QMouseEvent>

namespace corvane::ui {

CheckRow::CheckRow(QWidget* label, QWidget* trailing, Qt::Alignment boxAlignment, QMargins padding, QWidget* parent)
    : QWidget(parent), box_(new CheckBox)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(8);
    row->addWidget(box_, 0, boxAlignment);
    row->addWidget(label, 1);
    if (trailing)
        row->addWidget(trailing, 0, boxAlignment);
    setCursor(Qt::PointingHandCursor);
}

// Accepting the left press makes this row receive the matching release; other buttons are passed
// on to the parent.
void CheckRow::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void CheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row cancels, as with a button. click() does nothing on a disabled
    // box. A left click on the enabled box itself is handled there and does not reach the row, so
    // it toggles once.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        box_->click();
}

} // namespace corvane::ui
