#pragma once

// The ink of a label in a picture of a widget: the pixel of an area farthest from the ground the
// label is drawn on. Antialiasing softens a glyph's edges, but its strokes hold the label's colour
// at their middle, so this comes within a few levels of it.

#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QRect>

#include "app/viewkit/PaletteQt.h"

namespace quessel::test {

inline QColor inkOn(const QImage& picture, const QRect& area, const QColor& ground)
{
    QColor farthest = ground;
    int farthestDistance = -1;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            const int distance = std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                                 + std::abs(seen.blue() - ground.blue());
            if (distance > farthestDistance) {
                farthestDistance = distance;
                farthest = seen;
            }
        }
    return farthest;
}

inline QColor inkOn(const QImage& picture, const QRect& area, SRGBColor ground)
{
    return inkOn(picture, area, toQColor(ground));
}

}  // namespace quessel::test
