/*
 * Checks the menu bar label from runner state to pixels: the busy count and attention flag taken
 * from the published runners, and the glyph, tint, spoken text and images that follow from them.
 * The first table goes the whole way through a ViewTestMachine and its view model, while other
 * tests pass hand-made MenuBarStatus values to the static functions. The pixel tests read images
 * back to check tinting and the small tray icons. The last test publishes after the label exists,
 * to see that it follows changes.
 */
#include "ViewTestMachine.h"
#include "ViewTestSupport.h"
#include "views/MenuBarLabel.h"
#include "views/widgets/Glyphs.h"
#include "TableCases.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::RunnerSetup;
using testing::ViewTestMachine;
using State = RunnerSetup::State;

struct LabelCase {
    const char* name;
    std::vector<RunnerSetup> runners;
    const char* glyph;
    // Orange when true, green when false. It goes with the busy count and not with attention:
    // DroppedNoneBusy needs attention and is still green.
    bool orange;
    int count;
    const char* spoken;
};
CORVANE_TABLE_CASE_PRINTS(LabelCase, row.name)

class MenuBarLabelCases : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MenuBarLabelCases, ShowTheBusyCountAndAttentionInGlyphTintAndSpokenLabel)
{
    const LabelCase& row = GetParam();
    ViewTestMachine machine;
    for (const RunnerSetup& setup : row.runners)
        machine.add(setup);
    machine.publish();
    // Built after the publish, so the label must read the present runners when it is constructed
    // and not wait for a change.
    MenuBarLabel label(machine.viewModel());

    EXPECT_EQ(label.status().busyCount, row.count);
    EXPECT_EQ(MenuBarLabel::glyphName(label.status()).toStdString(), row.glyph);
    EXPECT_EQ(MenuBarLabel::tint(label.status()), ui::color(row.orange ? ui::Tone::orange : ui::Tone::green, ui::lightPalette()));
    EXPECT_EQ(label.spokenLabel().toStdString(), row.spoken);
    const QImage image = label.image(1);
    const QImage glyph = MenuBarLabel::glyphImage(label.status(), 1);
    // The count widens the image beside the glyph; without one the image is the glyph alone.
    if (row.count == 0)
        EXPECT_EQ(image.size(), glyph.size());
    else
        EXPECT_GT(image.width(), glyph.width() + 4);
}

RunnerSetup busyRunner(const std::string& name, double hours = 0.1)
{
    RunnerSetup setup{name, State::busy};
    // Converts hours to seconds: the default 0.1 gives 360, and the stuck runner's 3 gives 10,800.
    setup.busyForSeconds = hours * 3600;
    return setup;
}

RunnerSetup droppedRunner(const std::string& name)
{
    RunnerSetup setup{name};
    setup.registeredOnGitHub = false;
    return setup;
}

// Attention arises in two ways here: a runner that GitHub dropped, or a job that has run for three
// hours. A job of 360 seconds does not raise it. The stuck runner still counts as busy, giving 3,
// and the spoken text switches from "1 job" to "3 jobs".
INSTANTIATE_TEST_SUITE_P(
    MenuBar, MenuBarLabelCases,
    ::testing::Values(LabelCase{"NoRunners", {}, "MenuBarIcon", false, 0, "Corvane"},
                      LabelCase{"OneBusy", {busyRunner("busy-1"), RunnerSetup{"idle-1"}}, "MenuBarIcon", true, 1,
                                "Corvane, 1 job running"},
                      LabelCase{"DroppedNoneBusy", {droppedRunner("gone-1")}, "MenuBarIconAttention", false, 0,
                                "Corvane, needs you"},
                      LabelCase{"ThreeBusyOneStuck",
                                {busyRunner("a"), busyRunner("b"), busyRunner("stuck", 3)},
                                "MenuBarIconAttention", true, 3, "Corvane, 3 jobs running, needs you"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MenuBarLabelSpoken, JoinsItsPartsWithCommas)
{
    // The status takes the busy count and then the attention flag; with 0 and false the name
    // stands alone, without a trailing comma.
    EXPECT_EQ(MenuBarLabel::spokenLabel(MenuBarStatus(2, true)).toStdString(), "Corvane, 2 jobs running, needs you");
    EXPECT_EQ(MenuBarLabel::spokenLabel(MenuBarStatus(0, false)).toStdString(), "Corvane");
}

TEST(MenuBarGlyphTint, PaintsTheGlyphInTheTintAndLeavesTransparentPixelsTransparent)
{
    for (const char* name : {"MenuBarIcon", "MenuBarIconAttention"}) {
        const QImage plain = ui::Glyphs::image(name, QSize(18, 18), 2);
        ASSERT_FALSE(plain.isNull()) << name;
        const QColor tint(0xF0, 0x8C, 0x00);
        const QImage tinted = ui::Glyphs::tinted(plain, tint);
        int opaque = 0;
        int transparent = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb before = plain.pixel(x, y);
                const QRgb after = tinted.pixel(x, y);
                // The tint is opaque, so the glyph's alpha must come through unchanged at every
                // pixel, soft edges included.
                ASSERT_EQ(qAlpha(after), qAlpha(before)) << name << " " << x << "," << y;
                if (qAlpha(before) == 0) {
                    ++transparent;
                } else if (qAlpha(before) == 255) {
                    ++opaque;
                    // Colour is compared just where the glyph is fully opaque; partly covered edge
                    // pixels are checked for alpha alone.
                    ASSERT_EQ(QColor::fromRgb(after).rgb(), tint.rgb()) << name << " " << x << "," << y;
                }
            }
        }
        // These floors keep the loops from passing on a blank or completely filled image, where
        // one of the two branches would hardly run.
        EXPECT_GT(opaque, 50) << name;
        EXPECT_GT(transparent, 50) << name;
    }
}

TEST(GlyphTint, ATranslucentTintComesOutAtItsOwnAlphaTimesTheGlyphsCoverage)
{
    const QImage plain = ui::Glyphs::image("chevron.right", QSize(11, 11), 2);
    ASSERT_FALSE(plain.isNull());
    const QColor grey(0x80, 0x80, 0x80, 77);
    // Format_ARGB32 holds colour that is not multiplied by alpha, so the red channel can be
    // compared directly below.
    const QImage tinted = ui::Glyphs::tinted(plain, grey).convertToFormat(QImage::Format_ARGB32);
    int checked = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const int coverage = qAlpha(plain.pixel(x, y));
            const QColor after = QColor::fromRgba(tinted.pixel(x, y));
            // Coverage 255 expects alpha 77, and coverage 128 expects 128 * 77 / 255 = 38 in
            // integer division. The tolerance of 1 takes up rounding.
            ASSERT_NEAR(after.alpha(), coverage * 77 / 255, 1) << x << "," << y;
            if (coverage == 255) {
                ++checked;
                // Colour recovered from a premultiplied pixel at alpha 77 moves in steps of about
                // 255 / 77 = 3.3, so an exact match cannot be asked for.
                ASSERT_NEAR(after.red(), 0x80, 2) << x << "," << y;
            }
        }
    }
    EXPECT_GT(checked, 10);
}

// The tray icon at each size trays ask for: the busy count's digits stand tall and dark on their
// badge, and the red "needs you" mark touches no pixel of the glyph.
class TrayIconSizes : public ::testing::TestWithParam<int> {};

int distance(QRgb a, const QColor& b)
{
    // The sum of the channel differences, from 0 for equal colours to 765 for black against white;
    // alpha is ignored.
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

TEST_P(TrayIconSizes, CountAndNeedsYouMarkReadAtThisSize)
{
    const int pixels = GetParam();
    const MenuBarStatus status(3, true);
    const QImage icon = MenuBarLabel::trayImage(status, pixels).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(pixels, pixels));
    const QColor red = ui::color(ui::Tone::red, ui::lightPalette());
    const QColor tint = MenuBarLabel::tint(status);
    enum Kind { none, glyph, mark, digit };
    const auto kindAt = [&](int x, int y) {
        const QRgb p = icon.pixel(x, y);
        // Pixels less than about half opaque count as background, so faint soft edges are neither
        // mark nor glyph.
        if (qAlpha(p) < 128)
            return none;
        // Dark pixels are digits: a grey of 49 sums to 147 and counts, one of 50 sums to 150 and
        // does not.
        if (qRed(p) + qGreen(p) + qBlue(p) < 150)
            return digit;
        // Anti-aliased digit edges on the orange badge come out a dark orange, not a bright red.
        return qRed(p) > 180 && distance(p, red) < distance(p, tint) ? mark : glyph;
    };
    // Starting beyond both ends lets the first digit pixel set top and bottom. If there is none,
    // the height comes out as -1 - pixels + 1 = -pixels, which fails the check below.
    int top = pixels, bottom = -1, markPixels = 0;
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            const Kind kind = kindAt(x, y);
            if (kind == digit) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            if (kind != mark)
                continue;
            ++markPixels;
            // Looks at the 3 by 3 block around each mark pixel, so a diagonal contact with the
            // glyph fails as well. The bounds check keeps the lookup inside the icon.
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (QRect(0, 0, pixels, pixels).contains(x + dx, y + dy)) {
                        ASSERT_NE(kindAt(x + dx, y + dy), glyph) << "mark touches the glyph at " << x << "," << y;
                    }
                }
            }
        }
    }
    // At 16 pixels the limit is 6.4, so the digit needs at least 7 rows; at 22 it needs 9 and at
    // 24 it needs 10.
    EXPECT_GE(bottom - top + 1, pixels * 0.4) << "digit height";
    // Integer division sets the floor at 12, 24 and 28 mark pixels for the three sizes.
    EXPECT_GE(markPixels, pixels * pixels / 20) << "mark size";
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayIconSizes, ::testing::Values(16, 22, 24),
                         [](const auto& testCase) { return std::to_string(testCase.param) + "px"; });

TEST(MenuBarLabelChanges, FollowsTheCoordinatorsRunners)
{
    ViewTestMachine machine;
    MenuBarLabel label(machine.viewModel());
    // The spy is attached before the runner is published; it would miss a signal sent earlier.
    QSignalSpy changed(&label, &MenuBarLabel::changed);
    machine.add(busyRunner("busy-1"));
    machine.publish();
    // At least one signal, since a single publish may report more than one change.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(label.status(), MenuBarStatus(1, false));
}

} // namespace
} // namespace corvane
