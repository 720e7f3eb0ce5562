/*
 * Paints a meter's bar as two rounded rectangles, the fill over a faint track. It opens its own
 * painter on the widget, so call it from the widget's paintEvent while no other painter is active
 * there.
 */
#include "app/viewkit/MeterBarPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

void paintMeterBar(QWidget& meter, double fraction)
{
    QPainter painter(&meter);
    painter.setRenderHint(QPainter::Antialiasing);
    const double barHeight = 4;
    // Centred vertically: a widget 20 high puts the track at y = 8.
    const QRectF track(0, (meter.height() - barHeight) / 2, meter.width(), barHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    painter.fillPath(trackPath, toQColor(PaintColor{Palette::textPrimary, 0.2}));
    QPainterPath fill;
    // The fraction is not clamped, so callers must keep it between 0 and 1.
    fill.addRoundedRect(QRectF(track.x(), track.y(), track.width() * fraction, barHeight), 2, 2);
    painter.fillPath(fill, toQColor(Palette::progress));
}

}  // namespace quessel
