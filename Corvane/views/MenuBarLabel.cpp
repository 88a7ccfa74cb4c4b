/*
 * Draws and words the runners' overall status for the menu bar and the tray. The object keeps the
 * last status and emits changed() when a new one differs; the drawing and wording are static
 * functions of the status passed in, so they need no view model. image() sets the count beside the
 * glyph, while trayImage() fits glyph, dot and badge into one square, where each later shape
 * clears a gap in what was drawn before it.
 */
#include "views/MenuBarLabel.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerStatusText.h"
#include "views/widgets/Glyphs.h"
#include "views/widgets/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

constexpr int countGap = 4;

QFont countFont()
{
    return ui::textFont(14, QFont::DemiBold);
}

} // namespace

MenuBarLabel::MenuBarLabel(PopoverViewModel& viewModel, QObject* parent) : QObject(parent), viewModel_(viewModel)
{
    connect(&viewModel, &PopoverViewModel::runnersChanged, this, &MenuBarLabel::recompute);
    connect(&viewModel, &PopoverViewModel::nowChanged, this, &MenuBarLabel::recompute);
    // Read without emitting changed(), since nothing can be connected to this object's signal yet.
    status_ = viewModel.menuBarStatus();
}

void MenuBarLabel::recompute()
{
    const MenuBarStatus status = viewModel_.menuBarStatus();
    // A clock tick or a runner change that leaves the status equal emits nothing.
    if (status == status_)
        return;
    status_ = status;
    emit changed();
}

QString MenuBarLabel::glyphName(const MenuBarStatus& status)
{
    return status.needsAttention ? QStringLiteral("MenuBarIconAttention") : QStringLiteral("MenuBarIcon");
}

QColor MenuBarLabel::tint(const MenuBarStatus& status)
{
    return ui::color(status.busyCount < 1 ? ui::Tone::green : ui::Tone::orange, ui::lightPalette());
}

QImage MenuBarLabel::glyphImage(const MenuBarStatus& status, qreal devicePixelRatio)
{
    return ui::Glyphs::tintedImage(glyphName(status), QSize(glyphSize, glyphSize), tint(status), devicePixelRatio);
}

QImage MenuBarLabel::image(const MenuBarStatus& status, qreal devicePixelRatio)
{
    const QImage glyph = glyphImage(status, devicePixelRatio);
    if (status.busyCount < 1)
        return glyph;
    const QString count = QString::number(status.busyCount);
    const int countWidth = QFontMetrics(countFont()).horizontalAdvance(count) + 1;
    // The size is in points until multiplied: a countWidth of 9 gives 31 by 18 points, or 62 by 36
    // pixels at a ratio of 2. Setting the ratio on the image lets the painting below stay in
    // points.
    QImage result(QSize(glyphSize + countGap + countWidth, glyphSize) * devicePixelRatio,
                  QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), glyph);
    painter.setFont(countFont());
    painter.setPen(tint(status));
    painter.drawText(QRectF(glyphSize + countGap, 0, countWidth, glyphSize), Qt::AlignLeft | Qt::AlignVCenter, count);
    return result;
}

namespace {

// Clears `shape` grown by `gap` out of what is drawn already, then fills `shape`.
void cutAndFill(QPainter& painter, const QPainterPath& shape, qreal gap, const QColor& fill)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The pen is centred on the outline, so a width of twice the gap reaches one gap outside the
    // shape.
    painter.strokePath(shape, QPen(Qt::black, 2 * gap));
    painter.fillPath(shape, Qt::black);
    painter.restore();
    painter.fillPath(shape, fill);
}

// The minimums keep the dot and its gap visible at small sizes: at 16 pixels the radius is 2.24,
// and the gap is 1.5 rather than 0.96.
qreal markRadius(int pixels) { return std::max(2.2, pixels * 0.14); }
qreal gapAround(int pixels) { return std::max(1.5, pixels * 0.06); }

void drawAttentionMark(QPainter& painter, int pixels)
{
    // Where the attention glyph leaves room for it, at the top right.
    const qreal radius = markRadius(pixels);
    const QPointF centre(pixels - radius - 0.25, radius + 0.25);
    QPainterPath dot;
    dot.addEllipse(centre, radius, radius);
    cutAndFill(painter, dot, gapAround(pixels), ui::color(ui::Tone::red, ui::lightPalette()));
}

// The badge stays clear of the mark above it when there is one.
void drawCountBadge(QPainter& painter, int pixels, const QString& count, const QColor& tint, bool belowMark)
{
    // The mark's diameter, its offset from the edge and two gaps come off the height: at 16
    // pixels, 16 - 4.48 - 0.5 - 3 leaves 8.02, so the badge is 8 high instead of 10.
    const qreal room = belowMark ? pixels - 2 * markRadius(pixels) - 0.5 - 2 * gapAround(pixels) : pixels;
    const qreal height = std::min(std::round(pixels * 0.62), std::floor(room));
    QFont font = ui::textFont(1, QFont::Bold);
    // Digits stand about three quarters of the font's size: they fill most of the badge's height.
    font.setPixelSize(static_cast<int>(std::round(height * 1.15)));
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(count);
    // At least as wide as it is high, so a narrow count sits in a circle; a wider one stretches it
    // into a pill, up to the full width of the square.
    const qreal width = std::min<qreal>(pixels, std::max(height, textWidth + height * 0.4));
    const QRectF badge(pixels - width, pixels - height, width, height);
    QPainterPath pill;
    pill.addRoundedRect(badge, height / 2, height / 2);
    cutAndFill(painter, pill, std::max(1.0, pixels * 0.05), tint);
    painter.setFont(font);
    painter.setPen(ui::color(ui::Tone::black, ui::lightPalette()));
    painter.drawText(badge, Qt::AlignCenter, count);
}

} // namespace

QImage MenuBarLabel::trayImage(const MenuBarStatus& status, int pixels)
{
    // With a count the glyph steps back to the upper left, so the badge leaves it whole.
    const int glyphPixels = status.busyCount >= 1 ? static_cast<int>(std::round(pixels * 0.8)) : pixels;
    const QImage glyph = ui::Glyphs::tintedImage(glyphName(status), QSize(glyphPixels, glyphPixels), tint(status));
    // Without a glyph the null image goes back as it is, and no dot or badge is drawn alone.
    if (glyph.isNull())
        return glyph;
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(0, 0, glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (status.needsAttention)
        drawAttentionMark(painter, pixels);
    if (status.busyCount >= 1)
        drawCountBadge(painter, pixels, QString::number(status.busyCount), tint(status), status.needsAttention);
    return result;
}

QIcon MenuBarLabel::trayIcon(const MenuBarStatus& status)
{
    QIcon icon;
    // Each size is drawn for itself rather than scaled from another, because the minimum radius
    // and gaps make the proportions differ between sizes.
    for (int pixels : traySizes)
        icon.addPixmap(QPixmap::fromImage(trayImage(status, pixels)));
    return icon;
}

QString MenuBarLabel::spokenLabel(const MenuBarStatus& status)
{
    QStringList parts{QStringLiteral("Corvane")};
    // The check also keeps a negative count away from the conversion to an unsigned size.
    if (status.busyCount > 0)
        parts << QString::fromStdString(RunnerStatusText::busyTitle(static_cast<std::size_t>(status.busyCount)));
    if (status.needsAttention)
        parts << QStringLiteral("needs you");
    return parts.join(QStringLiteral(", "));
}

} // namespace corvane
