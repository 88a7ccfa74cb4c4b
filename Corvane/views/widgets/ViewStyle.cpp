#include "views/widgets/ViewStyle.h"

#include <QFontDatabase>

namespace corvane::ui {
namespace {

struct SystemColor {
    QRgb light;
    QRgb dark;
};

constexpr SystemColor blue{0x007AFF, 0x0A84FF};
constexpr SystemColor green{0x28A745, 0x30D158};
constexpr SystemColor orange{0xF08C00, 0xFF9F0A};
constexpr SystemColor red{0xE5342B, 0xFF453A};
constexpr SystemColor grey{0x8E8E93, 0x98989D};

QColor pick(const SystemColor& system, const QPalette& palette)
{
    return QColor::fromRgb(isDark(palette) ? system.dark : system.light);
}

QColor faded(QColor base, double opacity)
{
    base.setAlphaF(static_cast<float>(base.alphaF() * opacity));
    return base;
}

} // namespace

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
    QPalette palette(QColor(0xECECEC));
    palette.setColor(QPalette::Window, QColor(0xF2F2F4));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x1D1D1F));
    palette.setColor(QPalette::Text, QColor(0x1D1D1F));
    palette.setColor(QPalette::ButtonText, QColor(0x1D1D1F));
    palette.setColor(QPalette::PlaceholderText, QColor(0x1D1D1F).lighter(300));
    palette.setColor(QPalette::Highlight, QColor::fromRgb(blue.light));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFBFBFB));
    palette.setColor(QPalette::ToolTipText, QColor(0x1D1D1F));
    return palette;
}

QPalette darkPalette()
{
    QPalette palette(QColor(0x3A3A3C));
    palette.setColor(QPalette::Window, QColor(0x262628));
    palette.setColor(QPalette::Base, QColor(0x1C1C1E));
    palette.setColor(QPalette::WindowText, QColor(0xF2F2F7));
    palette.setColor(QPalette::Text, QColor(0xF2F2F7));
    palette.setColor(QPalette::ButtonText, QColor(0xF2F2F7));
    palette.setColor(QPalette::PlaceholderText, QColor(0x8E8E93));
    palette.setColor(QPalette::Highlight, QColor::fromRgb(blue.dark));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3A3A3C));
    palette.setColor(QPalette::ToolTipText, QColor(0xF2F2F7));
    return palette;
}

} // namespace corvane::ui
