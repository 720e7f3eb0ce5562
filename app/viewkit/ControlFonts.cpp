#include "app/viewkit/ControlFonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quessel {

namespace {

double logicalDotsPerInch(const QWidget* widget)
{
    double dotsPerInch = 96;
    if (widget)
        dotsPerInch = widget->logicalDpiY();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        dotsPerInch = screen->logicalDotsPerInchY();
    return dotsPerInch > 0 ? dotsPerInch : 96;
}

}  // namespace

QFont fontOfLogicalSize(QFont base, double pixels, const QWidget* widget)
{
    base.setPointSizeF(pixels * 72 / logicalDotsPerInch(widget));
    return base;
}

double logicalSizeOfFont(const QFont& font, const QWidget* widget)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDotsPerInch(widget) / 72;
}

}  // namespace quessel
