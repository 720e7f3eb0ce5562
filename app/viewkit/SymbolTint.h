#pragma once

// A symbol drawn in one colour: the project's symbols are black shapes, and a view draws each in
// the colour of the label beside it (a button's symbol in its label's colour, in every state).

#include <QPixmap>

#include "app/viewkit/Palette.h"

class QColor;
class QIcon;
class QPainter;
class QRectF;
class QSize;
class QString;

namespace quessel {

// The SVG symbol at `resource` in one colour, `side` points square, for a device pixel ratio.
QPixmap tintedSymbol(const QString& resource, const QColor& color, double side, double devicePixelRatio);

// The icon's picture at `size` points, its shape filled with `color` (kept in the pixmap cache).
QPixmap tintedIconPixmap(const QIcon& icon, const QSize& size, double devicePixelRatio, SRGBColor color);

// Draws the icon in `color`, centred in `place`.
void drawTintedSymbol(QPainter& painter, const QIcon& icon, const QRectF& place, double devicePixelRatio,
                      SRGBColor color);

}  // namespace quessel
