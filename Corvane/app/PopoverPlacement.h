#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvane {

// Where the popover's top-left corner goes: centred under the tray icon, or above it when the
// icon lies in the lower half of its screen (a bottom panel); at the pointer when the tray gives
// no usable geometry, as many Linux trays do; always inside the screen's available area.
struct PopoverPlacement {
    static constexpr int gap = 4; // between the icon (or pointer) and the popover

    static QPoint topLeft(const QRect& iconGeometry, const QPoint& pointer, const QRect& availableScreen,
                          const QSize& popoverSize);
    // The icon's geometry when usable, else a one-pixel rectangle at the pointer.
    static QRect anchor(const QRect& iconGeometry, const QPoint& pointer);
};

} // namespace corvane
