#pragma once

// The look the film-base apply sheet's parts share: sizes scaled by the text-size factor, plain
// text labels in the palette's greys, and filled backgrounds; fonts, text colours and tooltips
// that show names as written are the export sheet's helpers (ExportSheetText.h).

#include <QString>

#include "app/queue/ExportSheetText.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/SheetListArea.h"

class QLabel;
class QWidget;

namespace quessel {

// `points` times the text-size factor, rounded to whole logical pixels.
int scaledPixels(double points, double scale);
// A list `rows` rows high, each `rowPoints` (already scaled) high: the rows are added up first
// and the sum rounded once, so five rows of 48.3 are 241.5, not 5 × 48.
int listHeightPixels(int rows, double rowPoints);
// The height of the row at `index` in such a list: the pixels its share of the rounded sum
// adds, so that any first n rows fill exactly listHeightPixels(n, rowPoints) and never scroll.
int listRowPixels(int index, double rowPoints);
// Makes `list` such a list of `rows` rows, down to one where its sheet is too tall for the screen.
void showListRows(SheetListArea& list, int rows, double rowPoints);
// A plain-text label in the system font at `points` (already scaled) and `colour`.
QLabel* sheetLabel(const QString& text, double points, SRGBColor colour, bool wraps = false);
void fillBackground(QWidget& widget, SRGBColor colour);

}  // namespace quessel
