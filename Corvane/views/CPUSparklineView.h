#pragma once

#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace corvane {

// The small line chart of a busy runner's recent CPU use: a blue polyline over the samples, oldest
// first, scaled so 0 to 100 percent fills the height unless a sample goes higher. One accessible
// element without children.
class CPUSparklineView : public QWidget {
    Q_OBJECT
public:
    CPUSparklineView(std::vector<double> values, std::optional<double> currentCPU, QWidget* parent = nullptr);

    // The drawn series: nothing for no samples, a flat pair for one, else the samples.
    static std::vector<double> series(const std::vector<double>& values);
    // 100, or the series' maximum when that is higher.
    static double scale(const std::vector<double>& series);
    // The polyline in a frame of `size`, leaving 2 points free at the top and the bottom.
    static QPolygonF points(const std::vector<double>& values, QSizeF size);
    // "CPU trend, sampling", or "CPU trend, now N percent" with N rounded half away from zero.
    static QString accessibleLabel(std::optional<double> currentCPU);

    const std::vector<double>& values() const { return values_; }
    // Repaints only when the samples changed.
    void setValues(std::vector<double> values, std::optional<double> currentCPU);
    QSize sizeHint() const override { return {84, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
};

} // namespace corvane
