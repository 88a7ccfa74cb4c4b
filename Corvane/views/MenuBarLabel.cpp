#include "views/MenuBarLabel.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerStatusText.h"
#include "views/widgets/Glyphs.h"
#include "views/widgets/ViewStyle.h"

#include <QPainter>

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
    status_ = viewModel.menuBarStatus();
}

void MenuBarLabel::recompute()
{
    const MenuBarStatus status = viewModel_.menuBarStatus();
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

QString MenuBarLabel::spokenLabel(const MenuBarStatus& status)
{
    QStringList parts{QStringLiteral("Corvane")};
    if (status.busyCount > 0)
        parts << QString::fromStdString(RunnerStatusText::busyTitle(static_cast<std::size_t>(status.busyCount)));
    if (status.needsAttention)
        parts << QStringLiteral("needs you");
    return parts.join(QStringLiteral(", "));
}

} // namespace corvane
