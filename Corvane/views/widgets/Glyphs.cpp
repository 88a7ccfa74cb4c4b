#include "views/widgets/Glyphs.h"

#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

// The resources of a static library are registered by hand, outside any namespace.
static void registerViewResources()
{
    Q_INIT_RESOURCE(views);
}

namespace corvane::ui::Glyphs {
namespace {

QString resourcePath(const QString& name)
{
    if (name.startsWith(QLatin1String("MenuBarIcon")))
        return QStringLiteral(":/corvane/%1.svg").arg(name);
    return QStringLiteral(":/corvane/glyphs/%1.svg").arg(name);
}

} // namespace

QImage image(const QString& name, QSize size, qreal devicePixelRatio)
{
    static std::once_flag registered;
    std::call_once(registered, registerViewResources);
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return {};
    QImage result(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(result.size())));
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QImage tinted(const QImage& image, const QColor& tint)
{
    // Source-in keeps the glyph's coverage as a mask and the tint's own colour and alpha, so a
    // translucent tint comes out translucent (source-atop over the black glyph stayed near-black).
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), result.size() / result.devicePixelRatio()), tint);
    return result;
}

QImage tintedImage(const QString& name, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    const QImage plain = image(name, size, devicePixelRatio);
    return plain.isNull() ? plain : tinted(plain, tint);
}

} // namespace corvane::ui::Glyphs
