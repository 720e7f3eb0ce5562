/*
 * Fills a rounded box over the whole widget, then lets QLabel draw its text on top.
 */
#include "app/viewkit/FilledBadge.h"

#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

FilledBadge::FilledBadge(SRGBColor fill, double cornerRadius, QWidget* parent)
    : QLabel(parent)
    , fill_(fill)
    , cornerRadius_(cornerRadius)
{
    setTextFormat(Qt::PlainText);
}

void FilledBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLabel opens its own, since a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.fillPath(box, toQColor(fill_));
    }
    QLabel::paintEvent(event);
}

}  // namespace quessel
