/*
 * Checks the geometry and colour functions behind the reclaim bar, and the style helpers that turn
 * a tone and a palette into a colour. The segment cases pass byte counts and a total width to a
 * static function and compare the result rectangle by rectangle. Palettes and runner snapshots are
 * built directly, so no widget is created and the tests share no state.
 */
#include "views/popover/ReclaimBar.h"
#include "views/widgets/ViewStyle.h"
#include "TableCases.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct SegmentCase {
    const char* name;
    std::vector<std::int64_t> bytes;
    double width;
    std::vector<std::pair<double, double>> segments; // x, width
};
CORVANE_TABLE_CASE_PRINTS(SegmentCase, row.name)

class ReclaimBarSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ReclaimBarSegments, ShareTheWidthTwoPointsApartAndKeepEveryRunnerVisible)
{
    const SegmentCase& row = GetParam();
    const std::vector<QRectF> segments = ReclaimBar::segments(row.bytes, row.width);
    // The loop indexes both lists with the same i, so a different size must stop the test here.
    // Every row expects at least one segment, which back() below relies on.
    ASSERT_EQ(segments.size(), row.segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_DOUBLE_EQ(segments[i].x(), row.segments[i].first) << i;
        EXPECT_DOUBLE_EQ(segments[i].width(), row.segments[i].second) << i;
        EXPECT_DOUBLE_EQ(segments[i].height(), 8) << i;
    }
    EXPECT_LE(segments.back().right(), row.width) << "the bar ends within its width";
}

// In Halves, 300 less one gap of 2 leaves 298, or 149 each. In TinySharesInside, 278 + 4 + 4 + 8
// and three gaps of 2 make 300, so the large share gives up the room that the minimum widths take.
// A lone zero still gets a segment 12 wide.
INSTANTIATE_TEST_SUITE_P(
    Reclaim, ReclaimBarSegments,
    ::testing::Values(SegmentCase{"Halves", {500, 500}, 300, {{0, 149}, {151, 149}}},
                      // A tiny share at the end still shows 4 points beside the bar's rounded end.
                      SegmentCase{"TinyShare", {999'000, 1'000}, 300, {{0, 290}, {292, 8}}},
                      SegmentCase{"TinySharesInside", {1'000'000, 1, 1, 1}, 300, {{0, 278}, {280, 4}, {286, 4}, {292, 8}}},
                      SegmentCase{"NothingMeasured", {0}, 300, {{0, 12}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReclaimBarColors, TwentyColoursRepeatAndADroppedRunnerIsOrange)
{
    EXPECT_EQ(ReclaimBar::paletteColor(0), QColor(0x5E9CFF));
    EXPECT_EQ(ReclaimBar::paletteColor(19), QColor(0x9EA7B8));
    // The index wraps at 20, so 43 gives the same colour as 3.
    EXPECT_EQ(ReclaimBar::paletteColor(20), ReclaimBar::paletteColor(0));
    EXPECT_EQ(ReclaimBar::paletteColor(43), ReclaimBar::paletteColor(3));
    // Both runners below are asked for with index 1, so only the registration field can make their
    // colours differ.
    RunnerSnapshot dropped;
    dropped.isRegisteredOnGitHub = false;
    const QPalette light = ui::lightPalette();
    EXPECT_EQ(ReclaimBar::colorOf(dropped, 1, light), ui::color(ui::Tone::orange, light));
    RunnerSnapshot unknown; // never answered: not dropped
    EXPECT_EQ(ReclaimBar::colorOf(unknown, 1, light), QColor(0x8FB8FF));
}

TEST(ViewStyle, PrimaryComesFromThePaletteAndTheSystemColoursFollowTheAppearance)
{
    const QPalette light = ui::lightPalette();
    const QPalette dark = ui::darkPalette();
    EXPECT_FALSE(ui::isDark(light));
    EXPECT_TRUE(ui::isDark(dark));
    EXPECT_EQ(ui::color(ui::Tone::primary, light), light.color(QPalette::WindowText));
    EXPECT_EQ(ui::color(ui::Tone::primary, dark), dark.color(QPalette::WindowText));
    // Changing WindowText alone shows that the colour is read from the palette passed in. The 8 is
    // a percentage: the colour keeps its RGB and gets an alpha of about 0.08, with a tolerance for
    // rounding.
    QPalette custom = light;
    custom.setColor(QPalette::WindowText, QColor(0x123456));
    const QColor faint = ui::color(ui::Tone::primary, 8, custom);
    EXPECT_EQ(faint.rgb(), QColor(0x123456).rgb());
    EXPECT_NEAR(faint.alphaF(), 0.08, 0.005);
    EXPECT_NE(ui::color(ui::Tone::blue, light), ui::color(ui::Tone::blue, dark));
    EXPECT_LT(ui::color(ui::Tone::secondary, light).alphaF(), 1.0);
}

} // namespace
} // namespace corvane
