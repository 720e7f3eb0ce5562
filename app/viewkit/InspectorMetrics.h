#pragma once

class QAbstractButton;
class QLabel;
class QString;
class QWidget;

namespace quessel {

struct SRGBColor;

// The factor s of the inspector's sizes written N·s: the text size's factor (small 1.15 …
// extra large 1.75) of the application's style.
double inspectorScale();
// `points`·s in whole pixels.
int inspectorPixels(double points);

// A font of the widget's family at `points`·s, optionally semibold.
void setInspectorFont(QWidget& widget, double points, bool semibold = false);

// Sizes a button's symbol to its label's font: a symbol beside a title is as tall as the
// title's size (Clear All Masks' trash, the Add plus, the eyedroppers of the pick buttons).
void sizeSymbolToFont(QAbstractButton& button);

// Draws the widget's text in `colour`: a label's, and a field's typed text.
void setTextColour(QWidget& widget, SRGBColor colour);

// A label of plain text (never read as markup) in the inspector's type at `points`·s, in `colour`.
QLabel* inspectorLabel(const QString& text, SRGBColor colour, double points = 10);
// The same, wrapping onto as many lines as it needs (WrappedLabel).
QLabel* wrappedInspectorLabel(const QString& text, SRGBColor colour, double points = 10);

}  // namespace quessel
