/*
 * Draws the small marks that sit between and beside texts: lines, glyphs, a spinner, placeholders,
 * colour swatches and numbered badges. Colours given as tones are turned into real ones while
 * painting, so a palette change shows at the next paint. Only the spinner changes by itself: its
 * timer advances a step and requests a repaint, and its show and hide events start and stop that
 * timer.
 */
#include "views/widgets/Decorations.h"

#include "views/widgets/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvane::ui {

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(Tone::primary, 10, palette()));
}

GlyphView::GlyphView(const QString& name, Tone tone, int pointSize, QWidget* parent)
    : QWidget(parent), name_(name), tone_(tone), size_(pointSize)
{
    setFixedSize(pointSize, pointSize);
}

void GlyphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ink = legible(color(tone_, palette()), palette(), glyphContrast);
    painter.drawImage(QPointF(0, 0), Glyphs::tintedImage(name_, size(), ink, devicePixelRatioF()));
}

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    // Eight steps at 80 ms make a full turn in 640 ms. The timer is not started here, so a spinner
    // that is never shown causes no wakeups.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 8;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int spoke = 0; spoke < 8; ++spoke) {
        // Steps since this spoke was the leading one; adding 8 keeps the dividend from going
        // negative. With step_ 2, spoke 2 has age 0 and 100 percent, spoke 1 has age 1 and 89, and
        // spoke 3 has age 7 and 23, which leaves a fading tail.
        const int age = (step_ - spoke + 8) % 8;
        painter.setPen(QPen(color(Tone::secondary, 100 - age * 11, palette()), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points up and the rest follow clockwise, since y grows downwards: spoke 2 is at
        // a quarter turn and points right.
        const double angle = spoke * M_PI / 4;
        painter.drawLine(QPointF(std::sin(angle) * 3, -std::cos(angle) * 3), QPointF(std::sin(angle) * 6, -std::cos(angle) * 6));
    }
}

RedactedText::RedactedText(const QString& sample, const QFont& font, QWidget* parent) : QWidget(parent), sample_(sample)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RedactedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(sample_), metrics.height()};
}

void RedactedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const double blockHeight = std::max(4.0, metrics.capHeight() * 1.15);
    // Centres the block on the height of the capitals: with ascent 14 and cap height 10 the block
    // is 11.5 high and starts at 14 - 10 - 0.75 = 3.25.
    const QRectF block(0, metrics.ascent() - metrics.capHeight() - (blockHeight - metrics.capHeight()) / 2, width(), blockHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(Tone::primary, 12, palette()));
    painter.drawRoundedRect(block, 3, 3);
}

Swatch::Swatch(Shape shape, QColor fixedColor, int size, QWidget* parent)
    : QWidget(parent), shape_(shape), fixed_(fixedColor), size_(size)
{
    setFixedSize(size, size);
}

Swatch::Swatch(Shape shape, Tone tone, double percent, int size, QWidget* parent)
    : QWidget(parent), shape_(shape), tone_(tone), percent_(percent), size_(size)
{
    setFixedSize(size, size);
}

// The tone constructor leaves fixed_ invalid, which is what selects the palette here; a fixed
// colour stays the same in light and dark.
QColor Swatch::fillColor() const { return fixed_.isValid() ? fixed_ : color(tone_, percent_, palette()); }

void Swatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    switch (shape_) {
    case Shape::circle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor());
        painter.drawEllipse(box);
        break;
    case Shape::ring:
        painter.setPen(QPen(fillColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case Shape::roundedSquare:
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor());
        painter.drawRoundedRect(box, 2, 2);
        break;
    }
}

StepBadge::StepBadge(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(sizeHint()); }

void StepBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(Tone::primary, 8, palette()));
    painter.drawEllipse(QRectF(rect()));
    painter.setFont(textFont(11, QFont::Bold));
    // The number sits on the translucent badge, not on the bare window, so contrast is measured
    // against the two blended.
    const QColor ground = composite(color(Tone::primary, 8, palette()), palette().color(QPalette::Window));
    painter.setPen(legible(color(Tone::secondary, palette()), ground, palette()));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

} // namespace corvane::ui
