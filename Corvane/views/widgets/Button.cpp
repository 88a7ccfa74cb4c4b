/*
 * Draws a push button by hand in prominent, bordered and plain kinds. The size class gives the
 * measurements, kind and tint give the fill, and the text colour is then derived from that fill so
 * that it stays readable. Setters that alter the content's size call updateGeometry, which makes
 * the layout ask sizeHint again. sizeHint and paintEvent must reserve the same space for the menu
 * chevron.
 */
#include "views/widgets/Button.h"

#include "views/widgets/Glyphs.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {
namespace {

struct Metrics {
    int height;
    int fontSize;
    int padding;
    int radius;
};

Metrics metricsOf(Button::Size size)
{
    switch (size) {
    case Button::Size::small:
        return {22, 12, 9, 6};
    case Button::Size::regular:
        return {26, 13, 11, 7};
    case Button::Size::large:
        return {32, 13, 14, 8};
    }
    return {26, 13, 11, 7};
}

// Holds the 8 point chevron and the 3 point offset before it, 11 in all.
constexpr int menuIndicatorWidth = 12;

} // namespace

Button::Button(const QString& text, Kind kind, Size size, Tone tint, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), size_(size), tint_(tint)
{
    // An auto-default button in a dialog can be pressed by Return; turning this off leaves Return
    // to whatever the screen assigns.
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse tests in fillColor
    // depend on.
    setAttribute(Qt::WA_Hover);
    setFont(textFont(metricsOf(size).fontSize, kind == Kind::prominent ? QFont::DemiBold : QFont::Medium));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Used for the plain kind only: textColor takes tint_ for bordered buttons and white for
    // prominent ones.
    textTone_ = kind == Kind::plain ? tint : Tone::primary;
}

void Button::setTint(Tone tint)
{
    tint_ = tint;
    update();
}

void Button::setTextStyle(const QFont& textFont, Tone tone)
{
    setFont(textFont);
    textTone_ = tone;
    updateGeometry();
}

void Button::setGlyph(const QString& name, int pointSize)
{
    glyph_ = name;
    glyphSize_ = pointSize;
    updateGeometry();
}

void Button::setShowsMenuIndicator(bool shows)
{
    menuIndicator_ = shows;
    updateGeometry();
}

void Button::setFullWidth(bool full)
{
    setSizePolicy(full ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hides QWidget::height and gives the size class's nominal height, not the laid-out one. A plain
// button may differ, since sizeHint derives its height from glyph and font.
int Button::height() const { return metricsOf(size_).height; }

QSize Button::sizeHint() const
{
    const Metrics metrics = metricsOf(size_);
    // A glyph counts only when there is no text, matching paintEvent, which then draws one or the
    // other. A regular bordered button with text 60 wide and a menu indicator needs 60 + 12 + 2 *
    // 11 = 94 by 26.
    int content = text().isEmpty() ? glyphSize_ : QFontMetrics(font()).horizontalAdvance(text());
    if (menuIndicator_)
        content += menuIndicatorWidth;
    const int padding = kind_ == Kind::plain ? 2 : metrics.padding;
    return {content + 2 * padding, kind_ == Kind::plain ? std::max(glyphSize_ + 6, QFontMetrics(font()).height() + 4)
                                                        : metrics.height};
}

QColor Button::fillColor() const
{
    const QPalette& colors = palette();
    // Scales the bordered tint's strength only: a coloured one goes from 15 to 17.25 under the
    // pointer and 20.25 when pressed. The prominent kind shifts its solid colour instead.
    double boost = isDown() ? 1.35 : (underMouse() ? 1.15 : 1.0);
    if (kind_ == Kind::prominent) {
        QColor fill = legibleFill(color(tint_, colors), Qt::white);
        return isDown() ? fill.darker(115) : (underMouse() ? fill.lighter(108) : fill);
    }
    if (kind_ == Kind::bordered)
        return tint_ == Tone::primary ? color(Tone::primary, 9 * boost, colors) : color(tint_, 15 * boost, colors);
    return isDown() ? color(Tone::primary, 8, colors) : QColor(Qt::transparent);
}

QColor Button::textColor() const
{
    if (kind_ == Kind::prominent)
        return Qt::white;
    const double ratio = text().isEmpty() ? glyphContrast : textContrast;
    // Bordered and plain fills are translucent, so contrast is measured against the fill blended
    // over the window colour, which is what the eye sees behind the text.
    const QColor ground = composite(fillColor(), palette().color(QPalette::Window));
    return legible(color(kind_ == Kind::bordered ? tint_ : textTone_, palette()), ground, palette(), ratio);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.42);
    const Metrics metrics = metricsOf(size_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, metrics.radius, metrics.radius);
    painter.fillPath(shape, fillColor());
    if (keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(color(Tone::accent, 60, palette()), 2));
        painter.drawPath(shape);
    }
    QRect content = rect();
    if (menuIndicator_)
        content.setRight(content.right() - menuIndicatorWidth);
    if (!glyph_.isEmpty() && text().isEmpty()) {
        const QImage glyph = Glyphs::tintedImage(glyph_, QSize(glyphSize_, glyphSize_), textColor(), devicePixelRatioF());
        painter.drawImage(QPointF(content.center().x() - glyphSize_ / 2.0 + 0.5, content.center().y() - glyphSize_ / 2.0 + 0.5), glyph);
    } else {
        painter.setFont(font());
        painter.setPen(textColor());
        painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (menuIndicator_) {
        const int size = 8;
        const QImage chevron = Glyphs::tintedImage(QStringLiteral("chevron.down"), QSize(size, size), textColor(), devicePixelRatioF());
        painter.drawImage(QPointF(content.right() + 3, rect().center().y() - size / 2.0 + 1), chevron);
    }
}

void Button::focusInEvent(QFocusEvent* event)
{
    // Set before the base handler so the next paint knows the reason. Focus gained by a click, or
    // by the window becoming active again, shows no ring.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

} // namespace corvane::ui
