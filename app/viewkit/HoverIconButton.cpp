/*
 * Sets up a push button that shows one symbol. The constructor hands the icon look and resting
 * colour to the style's helpers, and the setters pass on a later path or colour only when it
 * differs.
 */
#include "app/viewkit/HoverIconButton.h"

#include <cmath>

#include <QIcon>

#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"

namespace quessel {

HoverIconButton::HoverIconButton(QString iconPath, SRGBColor restingColour, double side, QWidget* parent)
    : QPushButton(parent)
    , iconPath_(std::move(iconPath))
    , restingColour_(restingColour)
{
    setButtonLook(*this, ButtonLookKind::icon);
    setRestingForeground(*this, restingColour_);
    setIcon(symbolIcon(iconPath_));
    const int symbolSide = int(std::lround(side));
    setIconSize(QSize(symbolSide, symbolSide));
    setAutoDefault(false);
    setCursor(Qt::ArrowCursor);
    // Tab reaches the button, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HoverIconButton::setIconPath(const QString& iconPath)
{
    if (iconPath == iconPath_)
        return;
    iconPath_ = iconPath;
    setIcon(symbolIcon(iconPath_));
}

void HoverIconButton::setRestingColour(SRGBColor colour)
{
    if (colour == restingColour_)
        return;
    restingColour_ = colour;
    // Storing the colour alone would not reach the drawing.
    setRestingForeground(*this, restingColour_);
}

}  // namespace quessel
