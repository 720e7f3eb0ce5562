/*
 * Strokes a rectangle twice, a wide translucent black line under a narrower coloured one, and
 * builds the sampled-box mark from two such rectangles, one nested in the other.
 */
#include "app/canvas/RangeMarkPainting.h"

#include <algorithm>

#include <QPainter>

namespace quessel {

QColor rangeMarkBlue()
{
    return QColor::fromRgbF(0.12f, 0.52f, 1.0f);
}

QColor rangeMarkYellow()
{
    return QColor(255, 204, 0);
}

void strokeRangeMarkRect(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.55f), 4));
    painter.drawRect(rect);
    painter.setPen(QPen(colour, 2));
    painter.drawRect(rect);
}

void paintRangeBoxOutline(QPainter& painter, const QRectF& box)
{
    strokeRangeMarkRect(painter, box, rangeMarkBlue());
    // Taking 5 off each length insets every edge by 2.5: a 40 × 20 box gets a 35 × 15 inner one.
    // Below 6 the floor of 1 applies.
    const double width = std::max(box.width() - 5, 1.0);
    const double height = std::max(box.height() - 5, 1.0);
    const QPointF centre = box.center();
    strokeRangeMarkRect(painter, QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height),
                        rangeMarkYellow());
}

}  // namespace quessel
