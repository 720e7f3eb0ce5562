/*
 * Renders an SVG resource into a square transparent image at the screen's pixel density, then
 * replaces its colours with one tint while keeping its alpha.
 */
#include "app/viewkit/HelpSymbols.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace quessel {

QPixmap tintedSymbol(const QString& resource, const QColor& color, double side, double devicePixelRatio)
{
    const double ratio = std::max(1.0, devicePixelRatio);
    // A side of 18 at ratio 1.5 gives 27 pixels; at least one pixel keeps the image paintable.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(resource).render(&painter, QRectF(0, 0, pixels, pixels));
        // The symbol's shape, filled with the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace quessel
