/*
 * Converts the Qt-free palette colours to QColor; a PaintColor reuses the opaque conversion and
 * then sets its alpha.
 */
#pragma once

#include <QColor>

#include "app/viewkit/Palette.h"

namespace quessel {

inline QColor toQColor(SRGBColor color)
{
    return QColor(color.red, color.green, color.blue);
}

inline QColor toQColor(PaintColor paint)
{
    QColor color = toQColor(paint.color);
    color.setAlphaF(static_cast<float>(paint.opacity));
    return color;
}

}  // namespace quessel
