/*
 * Turns CPU samples into a polyline and paints it. points() passes the samples through series(),
 * takes the full-scale value from scale() and maps each sample to a position; paintEvent() calls
 * it afresh on every repaint, so only the samples are stored.
 */
#include "views/CPUSparklineView.h"

#include "views/widgets/ViewStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvane {

CPUSparklineView::CPUSparklineView(std::vector<double> values, std::optional<double> currentCPU, QWidget* parent)
    : QWidget(parent), values_(std::move(values))
{
    setAccessibleName(accessibleLabel(currentCPU));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CPUSparklineView::setValues(std::vector<double> values, std::optional<double> currentCPU)
{
    // Set before the early return, because the current value can change while the samples stay
    // equal.
    setAccessibleName(accessibleLabel(currentCPU));
    if (values == values_)
        return;
    values_ = std::move(values);
    update();
}

std::vector<double> CPUSparklineView::series(const std::vector<double>& values)
{
    // A second, equal point makes a flat line and keeps points() from dividing by a last index of
    // 0.
    if (values.size() == 1)
        return {values.front(), values.front()};
    return values;
}

double CPUSparklineView::scale(const std::vector<double>& series)
{
    if (series.empty())
        return 100;
    return std::max(100.0, *std::max_element(series.begin(), series.end()));
}

QPolygonF CPUSparklineView::points(const std::vector<double>& values, QSizeF size)
{
    const std::vector<double> drawn = series(values);
    const double top = scale(drawn);
    QPolygonF polyline;
    const auto last = static_cast<double>(drawn.size()) - 1;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const double x = static_cast<double>(i) / last * size.width();
        // Y grows downwards: at height 26 and top 100, a sample of 0 lands at 24, 50 at 13 and 100
        // at 2.
        const double y = size.height() - drawn[i] / top * (size.height() - 4) - 2;
        polyline << QPointF(x, y);
    }
    return polyline;
}

QString CPUSparklineView::accessibleLabel(std::optional<double> currentCPU)
{
    // A value that is not finite has no whole number to round to.
    if (!currentCPU || !std::isfinite(*currentCPU))
        return QStringLiteral("CPU trend, sampling");
    return QStringLiteral("CPU trend, now %1 percent").arg(std::llround(*currentCPU));
}

void CPUSparklineView::paintEvent(QPaintEvent*)
{
    const QPolygonF polyline = points(values_, QSizeF(size()));
    if (polyline.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::color(ui::Tone::blue, palette()), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(polyline);
}

} // namespace corvane
