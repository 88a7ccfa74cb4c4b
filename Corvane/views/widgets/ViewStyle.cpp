/*
 * Turns tones into colours, supplies the fonts and sets the application's palette. color() draws
 * on the palette's text colour, its highlight or a fixed light and dark pair, with isDark()
 * judging by the window colour. The result may be translucent, so legible() blends it over the
 * ground before measuring contrast, then strengthens it until the ratio is met or its steps run
 * out. applyAppearance() installs the palette that widgets pass back in here, so colours fetched
 * earlier do not follow a change.
 */
#include "views/widgets/ViewStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace corvane::ui {
namespace {

// Written without alpha; QColor::fromRgb() ignores that byte and makes the colour opaque.
struct SystemColor {
    QRgb light;
    QRgb dark;
};

constexpr SystemColor blue{0x007AFF, 0x0A84FF};
constexpr SystemColor green{0x28A745, 0x30D158};
constexpr SystemColor orange{0xF08C00, 0xFF9F0A};
constexpr SystemColor red{0xE5342B, 0xFF453A};
constexpr SystemColor grey{0x8E8E93, 0x98989D};

// Each adjustment changes a colour by a few percent; this many reach black or white from any.
constexpr int maxAdjustments = 60;

QColor pick(const SystemColor& system, const QPalette& palette)
{
    return QColor::fromRgb(isDark(palette) ? system.dark : system.light);
}

QColor faded(QColor base, double opacity)
{
    // Multiplies the alpha already there: secondary in a light palette is at 0.5, so 50 percent of
    // it comes out at 0.25.
    base.setAlphaF(static_cast<float>(base.alphaF() * opacity));
    return base;
}

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    // The weighting used for WCAG contrast; alpha is ignored, so translucent colours must be
    // blended with their ground first.
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

QColor composite(const QColor& ink, const QColor& ground)
{
    const double a = ink.alphaF();
    return QColor::fromRgbF(static_cast<float>(ink.redF() * a + ground.redF() * (1 - a)),
                            static_cast<float>(ink.greenF() * a + ground.greenF() * (1 - a)),
                            static_cast<float>(ink.blueF() * a + ground.blueF() * (1 - a)));
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor legible(QColor ink, const QPalette& palette, double ratio)
{
    return legible(ink, palette.color(QPalette::Window), palette, ratio);
}

QColor legible(QColor ink, const QColor& ground, const QPalette& palette, double ratio)
{
    // The palette, not the ground, decides the direction, so the ground should be about as light
    // or dark as the palette's window.
    const bool dark = isDark(palette);
    for (int step = 0; step < maxAdjustments && contrastRatio(composite(ink, ground), ground) < ratio; ++step) {
        // Opacity is used up first: an alpha of 0.5 takes 13 steps to reach 1 and leaves 47 for
        // lightening or darkening. If the steps run out, the last colour is returned even below
        // the ratio.
        if (ink.alphaF() < 1)
            ink.setAlphaF(std::min(1.0f, ink.alphaF() + 0.04f));
        else
            ink = dark ? ink.lighter(106) : ink.darker(106);
    }
    return ink;
}

QColor legibleFill(QColor fill, const QColor& text, double ratio)
{
    // This only darkens, so it helps where the text is lighter than the fill.
    for (int step = 0; step < maxAdjustments && contrastRatio(fill, text) < ratio; ++step)
        fill = fill.darker(104);
    return fill;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor color(Tone tone, const QPalette& palette)
{
    const QColor primary = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary:
        return primary;
    case Tone::secondary:
        return faded(primary, isDark(palette) ? 0.55 : 0.5);
    case Tone::tertiary:
        return faded(primary, isDark(palette) ? 0.3 : 0.28);
    case Tone::accent:
        return palette.color(QPalette::Highlight);
    case Tone::blue:
        return pick(blue, palette);
    case Tone::green:
        return pick(green, palette);
    case Tone::orange:
        return pick(orange, palette);
    case Tone::red:
        return pick(red, palette);
    case Tone::grey:
        return pick(grey, palette);
    case Tone::onTint:
        return Qt::white;
    case Tone::black:
        return Qt::black;
    }
    return primary;
}

QColor color(Tone tone, double percent, const QPalette& palette) { return faded(color(tone, palette), percent / 100); }

QFont textFont(int pointSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Set in pixels, so textContrastFor() can read pixelSize() and the screen's dots per inch do
    // not alter the size.
    result.setPixelSize(pointSize);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(int pointSize)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pointSize);
    return result;
}

QPalette lightPalette()
{
    // The button colour given here seeds the remaining roles; each setColor() below then overrides
    // one role for the active, inactive and disabled groups alike.
    QPalette colors(QColor(0xECECEC));
    colors.setColor(QPalette::Window, QColor(0xF2F2F4));
    colors.setColor(QPalette::Base, Qt::white);
    colors.setColor(QPalette::WindowText, QColor(0x1D1D1F));
    colors.setColor(QPalette::Text, QColor(0x1D1D1F));
    colors.setColor(QPalette::ButtonText, QColor(0x1D1D1F));
    colors.setColor(QPalette::PlaceholderText, QColor(0x1D1D1F).lighter(300));
    colors.setColor(QPalette::Highlight, QColor::fromRgb(blue.light));
    colors.setColor(QPalette::HighlightedText, Qt::white);
    colors.setColor(QPalette::ToolTipBase, QColor(0xFBFBFB));
    colors.setColor(QPalette::ToolTipText, QColor(0x1D1D1F));
    return colors;
}

QPalette darkPalette()
{
    QPalette colors(QColor(0x3A3A3C));
    colors.setColor(QPalette::Window, QColor(0x262628));
    colors.setColor(QPalette::Base, QColor(0x1C1C1E));
    colors.setColor(QPalette::WindowText, QColor(0xF2F2F7));
    colors.setColor(QPalette::Text, QColor(0xF2F2F7));
    colors.setColor(QPalette::ButtonText, QColor(0xF2F2F7));
    colors.setColor(QPalette::PlaceholderText, QColor(0x8E8E93));
    colors.setColor(QPalette::Highlight, QColor::fromRgb(blue.dark));
    colors.setColor(QPalette::HighlightedText, Qt::white);
    colors.setColor(QPalette::ToolTipBase, QColor(0x3A3A3C));
    colors.setColor(QPalette::ToolTipText, QColor(0xF2F2F7));
    return colors;
}

QPalette paletteFor(Appearance appearance) { return appearance == Appearance::dark ? darkPalette() : lightPalette(); }

void applyAppearance(Appearance appearance)
{
    // One style everywhere: the desktop's own style would draw scroll bars and menus its way.
    if (QApplication::style()->name() != QLatin1String("fusion"))
        QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette colors = paletteFor(appearance);
    QApplication::setPalette(colors);
    // Tooltips keep a palette of their own, so they are given the same colours separately.
    QToolTip::setPalette(colors);
}

} // namespace corvane::ui
