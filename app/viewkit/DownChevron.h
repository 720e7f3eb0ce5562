#pragma once

class QColor;
class QPainter;
class QRectF;

namespace quessel {

// The downward chevron of a pop-up control: two round-capped strokes from the top corners of
// `box` meeting at the middle of its bottom edge.
void drawDownChevron(QPainter& painter, const QRectF& box, const QColor& color, double strokeWidth);

}  // namespace quessel
