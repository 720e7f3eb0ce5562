#pragma once

// A symbol drawn in one colour: the project's symbols are black shapes, and a view draws each in
// the colour of the label beside it (a button's symbol in its label's colour, in every state).
// Only the project's own symbols are shapes to fill: an icon is one when it was made by
// symbolIcon (or marked by asSymbol). Any other icon (the platform's, on the buttons of a file
// dialog or an alert) is a picture in its own colours and is drawn as it is.

#include <QIcon>
#include <QPixmap>

#include "app/viewkit/Palette.h"

class QColor;
class QPainter;
class QRectF;
class QSize;
class QString;

namespace quessel {

// The SVG symbol at `resource` in one colour, `side` points square, for a device pixel ratio.
QPixmap tintedSymbol(const QString& resource, const QColor& color, double side, double devicePixelRatio);

// The project's symbol at `resource` (one of its SVG shapes) as an icon to draw in one colour.
QIcon symbolIcon(const QString& resource);
// The icon marked as one of the project's symbols: a shape to draw in one colour.
QIcon asSymbol(QIcon icon);
bool isSymbol(const QIcon& icon);

// A symbol's picture at `size` points, its shape filled with `color` (kept in the pixmap cache).
// Any other icon gives its own picture for `mode`, untouched.
QPixmap tintedIconPixmap(const QIcon& icon, const QSize& size, double devicePixelRatio, SRGBColor color,
                         QIcon::Mode mode = QIcon::Normal);

// Draws the icon centred in `place`: a symbol in `color`, any other icon as it is for `mode`.
void drawTintedSymbol(QPainter& painter, const QIcon& icon, const QRectF& place, double devicePixelRatio,
                      SRGBColor color, QIcon::Mode mode = QIcon::Normal);

}  // namespace quessel
