/*
 * Checks how CPU samples become a small trend line, from the scale and points to the spoken label
 * and the painted pixels. The point cases call static functions, and the label is checked both
 * through its static function and on a constructed view. The drawing checks render a view that is
 * never shown into a transparent image and read the alpha back.
 */
#include "views/CPUSparklineView.h"
#include "TableCases.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

// With 2 kept free at the top and bottom, 22 of the height of 26 is left for values: y = 24 - 22 *
// value / scale. A value of 50 on a scale of 100 gives 13.
const QSizeF frame(84, 26);

struct PointsCase {
    const char* name;
    std::vector<double> values;
    double scale;
    std::vector<QPointF> points;
};
CORVANE_TABLE_CASE_PRINTS(PointsCase, row.name)

class SparklinePoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(SparklinePoints, AreSpacedAcrossTheWidthAndScaledToOneHundredOrThePeak)
{
    const PointsCase& row = GetParam();
    // scale() is given the prepared series, while points() below takes the raw samples.
    EXPECT_DOUBLE_EQ(CPUSparklineView::scale(CPUSparklineView::series(row.values)), row.scale);
    const QPolygonF points = CPUSparklineView::points(row.values, frame);
    ASSERT_EQ(points.size(), static_cast<qsizetype>(row.points.size()));
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x(), row.points[static_cast<std::size_t>(i)].x(), 1e-9) << i;
        EXPECT_NEAR(points[i].y(), row.points[static_cast<std::size_t>(i)].y(), 1e-9) << i;
    }
}

// Without samples the scale is still 100, but there are no points. In the last row 100 on a scale
// of 250 gives 24 - 8.8 = 15.2.
INSTANTIATE_TEST_SUITE_P(Sparkline, SparklinePoints,
                         ::testing::Values(
                             PointsCase{"NoSamples", {}, 100, {}},
                             // One sample of 50: a flat line at mid height across the whole width.
                             PointsCase{"OneSample", {50}, 100, {{0, 13}, {84, 13}}},
                             PointsCase{"ZeroToFull", {0, 50, 100}, 100, {{0, 24}, {42, 13}, {84, 2}}},
                             // Above one core: the peak touches the top margin.
                             PointsCase{"AboveOneCore", {100, 250}, 250, {{0, 26 - 0.4 * 22 - 2}, {84, 2}}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct AccessibleLabelCase {
    std::optional<double> current;
    const char* label;
};

// The ties tell the rounding apart: half to even would give 12 for 12.5 and 250 for 250.5. Values
// above 100 are not capped, and NaN reads like a missing value.
TEST(SparklineLabel, SpeaksTheCurrentValueRoundedHalfAwayFromZero)
{
    const AccessibleLabelCase rows[] = {
        {std::nullopt, "CPU trend, sampling"},
        {12.5, "CPU trend, now 13 percent"},
        {12.4, "CPU trend, now 12 percent"},
        {0, "CPU trend, now 0 percent"},
        {250.5, "CPU trend, now 251 percent"},
        {std::nan(""), "CPU trend, sampling"},
    };
    for (const AccessibleLabelCase& row : rows) {
        EXPECT_EQ(CPUSparklineView::accessibleLabel(row.current).toStdString(), row.label);
        // The samples 1 and 2 do not appear in the label; it follows the current value alone.
        EXPECT_EQ(CPUSparklineView({1, 2}, row.current).accessibleName().toStdString(), row.label);
    }
}

// Counts the pixels with any alpha. The view must have its size before the call, because the image
// takes it over.
int paintedPixels(const CPUSparklineView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the widget's background from counting as painted.
    // render() is not const, hence the cast.
    const_cast<CPUSparklineView&>(view).render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return painted;
}

TEST(SparklineDrawing, DrawsNothingWithoutSamplesAndAFlatMidLineForOne)
{
    CPUSparklineView empty({}, std::nullopt);
    empty.resize(84, 26);
    EXPECT_EQ(paintedPixels(empty), 0);

    CPUSparklineView flat({50}, 50);
    flat.resize(84, 26);
    QImage image(flat.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    flat.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Checks near both ends and in the middle. A stroke centred on y = 13 lies between two pixel
    // rows, so antialiasing may leave row 13 partly covered; the limit of 100 allows for that.
    for (int x : {2, 42, 81}) {
        EXPECT_GT(qAlpha(image.pixel(x, 13)), 100) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 4)), 0) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 22)), 0) << x;
    }
    const QColor middle = QColor::fromRgba(image.pixel(42, 13));
    EXPECT_GT(middle.blue(), middle.red()); // the stroke is blue
}

} // namespace
} // namespace corvane
