#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace corvane::ui::Glyphs {

// Our own glyphs, drawn as black shapes on a transparent background in the views' resources:
// "exclamationmark.triangle.fill", "checkmark.circle.fill", "xmark", "power", "chevron.right",
// "chevron.down", "checkmark", "MenuBarIcon" and "MenuBarIconAttention".

// The named glyph drawn at `size` points; a null image when there is no such glyph.
QImage image(const QString& name, QSize size, qreal devicePixelRatio = 1);
// `image`'s coverage filled with `tint`: each pixel the tint at its own alpha times the glyph's;
// transparent pixels stay transparent.
QImage tinted(const QImage& image, const QColor& tint);
// Both of the above.
QImage tintedImage(const QString& name, QSize size, const QColor& tint, qreal devicePixelRatio = 1);

} // namespace corvane::ui::Glyphs
