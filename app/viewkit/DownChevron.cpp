/*
 * Strokes a three-point open line with the caller's painter, whose pen stays changed afterwards;
 * the stroke is centred on the line, so it reaches slightly outside the box.
 */
#include "app/viewkit/DownChevron.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

namespace quessel {

void drawDownChevron(QPainter& painter, const QRectF& box, const QColor& color, double strokeWidth)
{
    QPen stroke(color, strokeWidth);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter.setPen(stroke);
    const QPointF tip(box.center().x(), box.bottom());
    painter.drawPolyline(QPolygonF({box.topLeft(), tip, box.topRight()}));
}

}  // namespace quessel
