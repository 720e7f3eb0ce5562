/*
 * Colours a symbol by drawing its shape first and then replacing the colour of the covered pixels.
 * tintedSymbol renders an SVG directly and caches nothing, while tintedIconPixmap starts from an
 * icon and keeps its result in the application's pixmap cache. The mask flag set by asSymbol
 * decides whether an icon is recoloured or left as it is, and drawTintedSymbol relies on that same
 * choice.
 */
#include "app/viewkit/SymbolTint.h"

#include <algorithm>
#include <cmath>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

// Fills the shape the picture's opaque pixels make with `color`, keeping their coverage.
void fillShape(QImage& picture, const QColor& color)
{
    QPainter painter(&picture);
    // SourceIn scales the new colour by the alpha already in the picture: a half-covered edge
    // pixel stays half covered, and an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), color);
}

}  // namespace

QPixmap tintedSymbol(const QString& resource, const QColor& color, double side, double devicePixelRatio)
{
    // A ratio below 1 is raised to 1, and the picture is at least one pixel wide, since an empty
    // image cannot be painted on. A side of 16 at ratio 1.5 gives 24 pixels.
    const double ratio = std::max(1.0, devicePixelRatio);
    const int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This painter must end before fillShape opens another on the same image, hence the block.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(resource).render(&painter, QRectF(0, 0, pixels, pixels));
    }
    fillShape(image, color);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon symbolIcon(const QString& resource)
{
    return asSymbol(QIcon(resource));
}

// The icon is taken by value, so the caller's own copy is not marked; the returned one must be
// used.
QIcon asSymbol(QIcon icon)
{
    icon.setIsMask(true);
    return icon;
}

bool isSymbol(const QIcon& icon)
{
    return !icon.isNull() && icon.isMask();
}

QPixmap tintedIconPixmap(const QIcon& icon, const QSize& size, double devicePixelRatio, SRGBColor color,
                         QIcon::Mode mode)
{
    if (!isSymbol(icon))
        return icon.pixmap(size, devicePixelRatio, mode);
    // The key holds what the picture depends on: icon, size, ratio and colour. The mode is left
    // out because a symbol's shape is fetched without it.
    const QString key = QStringLiteral("quessel-symbol-%1-%2x%3-%4-%5-%6-%7")
                            .arg(icon.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(color.red)
                            .arg(color.green)
                            .arg(color.blue);
    QPixmap tinted;
    if (QPixmapCache::find(key, &tinted))
        return tinted;
    const QPixmap shape = icon.pixmap(size, devicePixelRatio);
    if (shape.isNull())
        return shape;
    QImage image = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    fillShape(image, toQColor(color));
    tinted = QPixmap::fromImage(image);
    // Takes the ratio of the pixmap the icon gave, which may differ from the one asked for.
    tinted.setDevicePixelRatio(shape.devicePixelRatio());
    QPixmapCache::insert(key, tinted);
    return tinted;
}

void drawTintedSymbol(QPainter& painter, const QIcon& icon, const QRectF& place, double devicePixelRatio,
                      SRGBColor color, QIcon::Mode mode)
{
    const QPixmap symbol = tintedIconPixmap(icon, place.size().toSize(), devicePixelRatio, color, mode);
    if (symbol.isNull())
        return;
    // An icon made from a smaller picture gives what it has: centred in its place.
    const QSizeF drawn = symbol.deviceIndependentSize();
    // A 16-point picture in a place 24 points wide starts 4 points in from the left.
    const QPointF corner(place.center().x() - drawn.width() / 2, place.center().y() - drawn.height() / 2);
    painter.drawPixmap(corner, symbol);
}

}  // namespace quessel
