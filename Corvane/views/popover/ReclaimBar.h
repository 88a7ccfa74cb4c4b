#pragma once

#include "state/RunnerSnapshot.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace corvane {

class PopoverViewModel;

// The reclaim section's stacked bar: one segment per cleanable runner, in list order, 2 points
// apart, each at least 4 points wide so every runner stays visible, clipped to a capsule. Each
// segment carries its runner's tooltip.
class ReclaimBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 8;

    ReclaimBar(const std::vector<RunnerSnapshot>& runners, PopoverViewModel& viewModel, QWidget* parent = nullptr);

    // The twenty palette colours, by position modulo 20; a runner GitHub dropped is orange.
    static QColor paletteColor(std::size_t position);
    static QColor colorOf(const RunnerSnapshot& runner, std::size_t position, const QPalette& palette);
    // The reclaimable bytes of one runner: its five cleanable sections, 0 when never measured.
    static std::int64_t reclaimableBytes(const RunnerSnapshot& runner);
    // Segment rectangles filling `width`, 2 apart: each runner's share of the width less the gaps,
    // and never below 4 points of full height (the first and the last also give the bar's rounded
    // ends their room), so every runner stays visible.
    static std::vector<QRectF> segments(const std::vector<std::int64_t>& bytes, double width);

    const std::vector<QWidget*>& segmentAreas() const { return areas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::vector<double> segmentWidths(const std::vector<std::int64_t>& bytes, double width);

    std::vector<RunnerSnapshot> runners_;
    std::vector<std::int64_t> bytes_;
    // Invisible areas over the segments that give each its tooltip.
    std::vector<QWidget*> areas_;
};

} // namespace corvane
