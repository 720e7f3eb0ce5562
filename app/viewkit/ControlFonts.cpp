#include "app/viewkit/ControlFonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quessel {

QFont fontOfLogicalSize(QFont base, double pixels, const QWidget* widget)
{
    double dotsPerInch = 96;
    if (widget)
        dotsPerInch = widget->logicalDpiY();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        dotsPerInch = screen->logicalDotsPerInchY();
    if (dotsPerInch <= 0)
        dotsPerInch = 96;
    base.setPointSizeF(pixels * 72 / dotsPerInch);
    return base;
}

}  // namespace quessel
