#include "app/queue/RoundedThumbnail.h"

#include <utility>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

RoundedThumbnail::RoundedThumbnail(QSize size, double radius, SRGBColor backdrop, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , backdrop_(backdrop)
{
    setFixedSize(size);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

void RoundedThumbnail::setPixmap(QPixmap pixmap)
{
    pixmap_ = std::move(pixmap);
    update();
}

void RoundedThumbnail::paintEvent(QPaintEvent*)
{
    // The box is drawn on a layer of its own: the backdrop's rounded shape with smooth edges,
    // then the picture only where that shape is (keeping its edge's coverage), so the picture's
    // corners are as round and as smooth as the backdrop's.
    const double ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, toQColor(backdrop_));
        if (!pixmap_.isNull()) {
            const QSizeF shown = pixmap_.deviceIndependentSize();
            const QPointF at((width() - shown.width()) / 2, (height() - shown.height()) / 2);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.drawPixmap(QRectF(at, shown), pixmap_, QRectF(pixmap_.rect()));
        }
    }
    QPainter(this).drawImage(QPointF(0, 0), layer);
}

}  // namespace quessel
