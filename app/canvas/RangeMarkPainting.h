#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quessel {

// The marks of a range mask's samples on the image: blue (sRGB 0.12, 0.52, 1.0) with yellow
// inside, each stroke over a dark shadow so it reads on light and dark pictures alike.
QColor rangeMarkBlue();
QColor rangeMarkYellow();
// A 2-point rectangle stroke with its shadow beneath.
void strokeRangeMarkRect(QPainter& painter, const QRectF& rect, const QColor& colour);
// A sampled box: its outline in blue and, 2.5 points inside, in yellow (at least 1 point across).
void paintRangeBoxOutline(QPainter& painter, const QRectF& box);

}  // namespace quessel
