/*
 * Draws the reclaimable bytes of several runners as one stacked bar and lays a tooltip area over
 * each segment. The constructor copies the snapshots and works out their bytes once, so a bar
 * never changes its figures and new ones need a new bar. Runners, bytes and areas are parallel
 * lists that must keep the same order and length. Painting and resizing both get their rectangles
 * from the same calculation, which keeps the tooltips over the colours they describe.
 */
#include "views/popover/ReclaimBar.h"

#include "views/tooltip/DiskAgeTooltip.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace corvane {
namespace {

constexpr std::array<QRgb, 20> runnerPalette = {
    0x5E9CFF, 0x8FB8FF, 0xB7CFF7, 0x6E737C, 0x48C78E, 0xA882FF, 0xFF7BAC, 0x4ECDC4, 0xF5C242, 0x7289DA,
    0xEB6F92, 0x81D4FA, 0xA3D977, 0xCBA6F7, 0xFF9E80, 0x64D2FF, 0xC4A7E7, 0x94E2D5, 0xF2CDCD, 0x9EA7B8,
};

constexpr double segmentGap = 2;
constexpr double minimumSegmentWidth = 4;

} // namespace

ReclaimBar::ReclaimBar(const std::vector<RunnerSnapshot>& runners, PopoverViewModel& viewModel, QWidget* parent)
    : QWidget(parent), runners_(runners)
{
    setObjectName(QStringLiteral("popover.reclaimBar"));
    // Inside this class the plain name height is the constant 8, which hides QWidget's height()
    // function.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const RunnerSnapshot& runner : runners_) {
        bytes_.push_back(reclaimableBytes(runner));
        // The areas are children of the bar, which deletes them. They have no useful geometry
        // until the first resize event places them.
        auto* area = new QWidget(this);
        area->setObjectName(QStringLiteral("popover.reclaimSegment.") + QString::fromStdString(runner.id));
        attachRunnerTooltip(area, diskAgeTooltip(runner, viewModel, ui::displayName(runner)),
                            QStringLiteral("bar.") + QString::fromStdString(runner.id), true);
        areas_.push_back(area);
    }
}

// Positions past the end start over, so position 20 has the same colour as position 0.
QColor ReclaimBar::paletteColor(std::size_t position) { return QColor::fromRgb(runnerPalette[position % runnerPalette.size()]); }

// A dropped runner still uses up its position: if the runner at position 1 is orange, the next one
// takes palette colour 2, not 1.
QColor ReclaimBar::colorOf(const RunnerSnapshot& runner, std::size_t position, const QPalette& palette)
{
    return runner.isRegisteredOnGitHub == false ? ui::color(ui::Tone::orange, palette) : paletteColor(position);
}

std::int64_t ReclaimBar::reclaimableBytes(const RunnerSnapshot& runner)
{
    return runner.diskUsage ? runner.diskUsage->totalReclaimableBytes() : 0;
}

std::vector<QRectF> ReclaimBar::segments(const std::vector<std::int64_t>& bytes, double width)
{
    const std::vector<double> widths = segmentWidths(bytes, width);
    std::vector<QRectF> result;
    double x = 0;
    for (double segmentWidth : widths) {
        result.emplace_back(x, 0, segmentWidth, height);
        x += segmentWidth + segmentGap;
    }
    return result;
}

// For a width of 100 and bytes 97 and 3, 98 is available after the gap. The shares are 95.06 and
// 2.94, but each end segment needs 4 + 4 = 8, so the second takes 8 and the first gets the
// remaining 90.
std::vector<double> ReclaimBar::segmentWidths(const std::vector<std::int64_t>& bytes, double width)
{
    const std::size_t count = bytes.size();
    // The bar's rounded ends take half its height from the first and the last segment.
    std::vector<double> least(count, minimumSegmentWidth);
    if (count > 0) {
        // A lone segment is both first and last and gets both additions: 4 + 4 + 4 = 12.
        least.front() += height / 2.0;
        least.back() += height / 2.0;
    }
    const double available = width - segmentGap * static_cast<double>(count > 0 ? count - 1 : 0);
    // Segments below their least width take it; the others share what is left by their bytes,
    // until no share falls below its least width.
    std::vector<bool> atLeast(count, false);
    // Fixing one segment at its least width leaves less for the others and can push another below
    // its own, hence the repeat. Each further pass has fixed at least one more segment, so the
    // loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        double shared = available;
        std::int64_t sharedBytes = 0;
        for (std::size_t i = 0; i < count; ++i)
            atLeast[i] ? shared -= least[i] : sharedBytes += bytes[i];
        for (std::size_t i = 0; i < count && sharedBytes > 0; ++i) {
            if (!atLeast[i] && shared * static_cast<double>(bytes[i]) / static_cast<double>(sharedBytes) < least[i]) {
                atLeast[i] = true;
                changed = true;
            }
        }
        // Nothing is left to share by, so all segments take their least width. This also keeps the
        // division at the end from meeting a zero sum.
        if (sharedBytes == 0)
            std::fill(atLeast.begin(), atLeast.end(), true);
    }
    double shared = available;
    std::int64_t sharedBytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        atLeast[i] ? shared -= least[i] : sharedBytes += bytes[i];
    std::vector<double> widths;
    for (std::size_t i = 0; i < count; ++i)
        widths.push_back(atLeast[i] ? least[i] : shared * static_cast<double>(bytes[i]) / static_cast<double>(sharedBytes));
    return widths;
}

void ReclaimBar::resizeEvent(QResizeEvent*)
{
    const std::vector<QRectF> rectangles = segments(bytes_, width());
    // Rounding outward to whole pixels can reach past the bar, so each area is cut back to it.
    for (std::size_t index = 0; index < areas_.size(); ++index)
        areas_[index]->setGeometry(rectangles[index].toAlignedRect().intersected(rect()));
}

void ReclaimBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height / 2.0, height / 2.0);
    // The clip must be set before the segments are drawn, as it is what rounds the bar's outer
    // ends.
    painter.setClipPath(capsule);
    painter.setPen(Qt::NoPen);
    const std::vector<QRectF> rectangles = segments(bytes_, width());
    for (std::size_t index = 0; index < rectangles.size(); ++index) {
        painter.setBrush(colorOf(runners_[index], index, palette()));
        painter.drawRoundedRect(rectangles[index], 2, 2);
    }
}

} // namespace corvane
