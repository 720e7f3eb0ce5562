/*
 * Draws an SVG check mark as a tinted image and centres it in the widget. The colour is chosen at
 * each paint, so a repaint is enough to pick up a change in the surrounding button.
 */
#include "app/viewkit/ExportedCheckGlyph.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "app/viewkit/ButtonLooks.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"

namespace quessel {

ExportedCheckGlyph::ExportedCheckGlyph(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ExportedCheckGlyph::sizeHint() const
{
    const int side = QFontMetrics(font()).height();
    return {side, side};
}

void ExportedCheckGlyph::paintEvent(QPaintEvent*)
{
    const int side = std::min(width(), height());
    if (side <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels to stay sharp: a side of 16 at ratio 1.5 gives a 24-pixel image,
    // which the ratio set below brings back to 16 logical pixels.
    QImage image = exportedCheckImage(static_cast<int>(side * ratio), toQColor(exportedCheckColor(isInsideLitActionButton(this))));
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), image);
}

QImage exportedCheckImage(int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/exported-check.svg"));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the drawing's alpha and replaces its colour, so the SVG's own colours don't
    // matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace quessel
