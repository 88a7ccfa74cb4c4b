/*
 * Works on plain rectangles, with no window needed: finds the anchor, picks the side, then clamps
 * the corner into the available area.
 */
#include "app/PopoverPlacement.h"

#include <algorithm>

namespace corvane {

QRect PopoverPlacement::anchor(const QRect& iconGeometry, const QPoint& pointer)
{
    return iconGeometry.isValid() && !iconGeometry.isEmpty() ? iconGeometry : QRect(pointer, QSize(1, 1));
}

QPoint PopoverPlacement::topLeft(const QRect& iconGeometry, const QPoint& pointer, const QRect& availableScreen,
                                 const QSize& popoverSize)
{
    const QRect at = anchor(iconGeometry, pointer);
    const bool above = at.center().y() > availableScreen.center().y();
    const int x = at.center().x() - popoverSize.width() / 2;
    // QRect::bottom() is the last row inside, hence the + 1: an icon at y 0 and 24 high has bottom
    // 23, so the popover starts at 28.
    const int y = above ? at.top() - gap - popoverSize.height() : at.bottom() + 1 + gap;
    // A popover larger than the screen keeps its top-left corner on screen.
    const int maxX = std::max(availableScreen.left(), availableScreen.right() + 1 - popoverSize.width());
    const int maxY = std::max(availableScreen.top(), availableScreen.bottom() + 1 - popoverSize.height());
    return {std::clamp(x, availableScreen.left(), maxX), std::clamp(y, availableScreen.top(), maxY)};
}

} // namespace corvane
