#pragma once

#include <QPushButton>
#include <QString>

#include "app/viewkit/Palette.h"

namespace quessel {

// A button whose label is one symbol, drawn by the style in the icon look: a square chip of at
// least 28·s with the symbol `side` points square in its middle, in the resting colour, dark on
// the light fill while lit (enabled, and hovered or pressed), the whole chip at 0.7 opacity while
// disabled. Enter never presses it in a dialog: it is not a default button.
class HoverIconButton : public QPushButton {
    Q_OBJECT

public:
    HoverIconButton(QString iconPath, SRGBColor restingColour, double side, QWidget* parent = nullptr);

    const QString& iconPath() const { return iconPath_; }
    void setIconPath(const QString& iconPath);
    SRGBColor restingColour() const { return restingColour_; }
    void setRestingColour(SRGBColor colour);

private:
    QString iconPath_;
    SRGBColor restingColour_;
};

}  // namespace quessel
