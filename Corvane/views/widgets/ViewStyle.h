#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace corvane::ui {

// The named colours of the screens. Primary is the palette's text colour and the system colours
// take their light or dark value from the palette's background, so both appearances look right.
enum class Tone { primary, secondary, tertiary, accent, blue, green, orange, red, grey, onTint, black };

bool isDark(const QPalette& palette);
QColor color(Tone tone, const QPalette& palette);
// `tone` at `percent` percent of its opacity.
QColor color(Tone tone, double percent, const QPalette& palette);

// Sizes are in points of the popover (device-independent pixels), as the design gives them.
QFont textFont(int pointSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pointSize);

// The two appearances the screens are drawn for.
QPalette lightPalette();
QPalette darkPalette();

} // namespace corvane::ui
