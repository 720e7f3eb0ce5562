/*
 * Turns scaled point sizes into whole pixels and applies the shared label and background styling.
 */
#include "app/queue/FilmBaseApplySheetLook.h"

#include <cmath>

#include <QLabel>

#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

int scaledPixels(double points, double scale)
{
    return static_cast<int>(std::lround(points * scale));
}

int listHeightPixels(int rows, double rowPoints)
{
    return static_cast<int>(std::lround(rows * rowPoints));
}

// With rows of 48.3 the running sums round to 48, 97 and 145, so the first three rows are 48, 49
// and 48 pixels high.
int listRowPixels(int index, double rowPoints)
{
    return listHeightPixels(index + 1, rowPoints) - listHeightPixels(index, rowPoints);
}

void showListRows(SheetListArea& list, int rows, double rowPoints)
{
    const int oneRow = listHeightPixels(1, rowPoints);
    list.setPreferredHeight(listHeightPixels(rows, rowPoints), oneRow, oneRow);
}

void fillBackground(QWidget& widget, SRGBColor colour)
{
    // A child widget doesn't paint its Window colour unless this is on.
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    widget.setPalette(palette);
}

QLabel* sheetLabel(const QString& text, double points, SRGBColor colour, bool wraps)
{
    QLabel* label = wraps ? new WrappedLabel(text) : new QLabel(text);
    // Shows names containing markup literally. The label has no parent until the caller places it.
    label->setTextFormat(Qt::PlainText);
    setSheetFont(*label, points);
    setSheetTextColour(*label, colour);
    return label;
}

}  // namespace quessel
