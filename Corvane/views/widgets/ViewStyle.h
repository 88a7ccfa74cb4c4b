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

// How far text and glyphs stand out from what they are drawn on, as the contrast ratio of their
// luminances: text needs 4.5 (large text and glyphs 3); the margins cover the cards' tinted fills.
constexpr double textContrast = 5.5;
constexpr double glyphContrast = 3.4;
double contrastRatio(const QColor& a, const QColor& b);
// `ink` as drawn over the palette's window colour, made opaque enough, then dark enough (light
// appearance) or light enough (dark), to stand out from it by `ratio`; unchanged when it does.
QColor legible(QColor ink, const QPalette& palette, double ratio = textContrast);
// The same over `ground`, a colour of the palette's appearance.
QColor legible(QColor ink, const QColor& ground, const QPalette& palette, double ratio = textContrast);
// `ink` drawn over the opaque `ground`.
QColor composite(const QColor& ink, const QColor& ground);
// `fill` darkened until `text` on it stands out by `ratio`.
QColor legibleFill(QColor fill, const QColor& text, double ratio = textContrast);

// Sizes are in points of the popover (device-independent pixels), as the design gives them.
QFont textFont(int pointSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pointSize);

// The two appearances the screens are drawn for.
enum class Appearance { light, dark };
QPalette lightPalette();
QPalette darkPalette();
QPalette paletteFor(Appearance appearance);
// Makes `appearance` the whole application's look: the style the screens are drawn over, the
// design's palette (also the system tool tips'). The application and its pictures both go
// through here, so a picture shows what users see.
void applyAppearance(Appearance appearance);

} // namespace corvane::ui
