/*
 * Converts between logical pixels and a font's point size, using the vertical dots per inch of a
 * device or screen.
 */
#include "app/viewkit/ControlFonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QPaintDevice>

namespace quessel {

namespace {

double logicalDotsPerInch(const QPaintDevice* device)
{
    double dotsPerInch = 96;
    if (device)
        dotsPerInch = device->logicalDpiY();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        dotsPerInch = screen->logicalDotsPerInchY();
    // The result is used as a divisor, so zero or less falls back to 96.
    return dotsPerInch > 0 ? dotsPerInch : 96;
}

}  // namespace

QFont fontOfLogicalSize(QFont base, double pixels, const QPaintDevice* device)
{
    // At 96 dots per inch, 13 pixels give 9.75 points.
    base.setPointSizeF(pixels * 72 / logicalDotsPerInch(device));
    return base;
}

double logicalSizeOfFont(const QFont& font, const QPaintDevice* device)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDotsPerInch(device) / 72;
}

}  // namespace quessel
