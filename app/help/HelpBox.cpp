/*
 * Paints a rounded box from its look: the fill, then the bar over it, then the outline, with each
 * part drawn only if its colour is set.
 */
#include "app/help/HelpBox.h"

#include <QPainter>
#include <QPainterPath>

namespace quessel {

HelpBox::HelpBox(Look look, QWidget* parent)
    : QWidget(parent)
    , look_(look)
{
}

void HelpBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The 1-point pen straddles the path, so the half-point inset keeps the outline inside the
    // widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(bounds, look_.radius, look_.radius);
    painter.save();
    painter.setClipPath(shape);
    if (look_.fill)
        painter.fillRect(rect(), *look_.fill);
    if (look_.bar)
        painter.fillRect(QRectF(0, 0, look_.barWidth, height()), *look_.bar);
    // Dropping the clip lets the outline's outer half show.
    painter.restore();
    if (look_.border) {
        painter.setPen(QPen(*look_.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

}  // namespace quessel
