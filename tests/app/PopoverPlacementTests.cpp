/*
 * Checks the arithmetic that places a popover of a given size next to a tray icon, or next to the
 * pointer when the icon has no usable rectangle, within the screen's available area.
 */
#include "app/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PopoverPlacementTests, AnchorsAtTheIconOrThePointerInsideTheScreen)
{
    struct Row {
        const char* name;
        QRect icon;
        QPoint pointer;
        QPoint expected;
    };
    const QRect screen(0, 28, 1920, 1052); // below a 28-pixel top panel
    const QSize popover(380, 500);
    // First row: QRect's integer centre of 1000 to 1023 is 1011, less half of 380 gives x 821; the
    // icon ends at 28 and a gap of 4 gives y 32. Second row: 1050 - 4 - 500 gives y 546. At the
    // right edge x stops at 1920 - 380 = 1540.
    const Row rows[] = {
        {"centred under a top-panel icon", QRect(1000, 4, 24, 24), {}, {821, 32}},
        {"above a bottom-panel icon", QRect(1000, 1050, 24, 24), {}, {821, 546}},
        {"kept inside the right edge", QRect(1890, 4, 24, 24), {}, {1540, 32}},
        {"kept inside the left edge", QRect(2, 4, 24, 24), {}, {0, 32}},
        {"no geometry: at the pointer", QRect(), {700, 30}, {510, 35}},
        {"empty geometry: at the pointer, above it low on the screen", QRect(5, 5, 0, 0), {700, 1070}, {510, 566}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PopoverPlacement::topLeft(row.icon, row.pointer, screen, popover), row.expected);
    }
}

TEST(PopoverPlacementTests, APopoverTallerThanTheScreenKeepsItsTopOnScreen)
{
    const QRect screen(0, 0, 800, 600);
    // 900 pixels fit neither below nor above the icon, so y is held at the screen's top, 0.
    EXPECT_EQ(PopoverPlacement::topLeft(QRect(400, 0, 20, 20), {}, screen, QSize(380, 900)), QPoint(219, 0));
}

} // namespace
} // namespace corvane
