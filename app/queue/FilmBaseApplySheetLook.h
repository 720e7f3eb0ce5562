#pragma once

// The look the film-base apply sheet's parts share: sizes scaled by the text-size factor, plain
// text labels in the palette's greys, and filled backgrounds; fonts, text colours and tooltips
// that show names as written are the export sheet's helpers (ExportSheetText.h).

#include <QScrollArea>
#include <QString>

#include "app/queue/ExportSheetText.h"
#include "app/viewkit/Palette.h"

class QLabel;
class QWidget;

namespace quessel {

// `points` times the text-size factor, rounded to whole logical pixels.
int scaledPixels(double points, double scale);
// A plain-text label in the system font at `points` (already scaled) and `colour`.
QLabel* sheetLabel(const QString& text, double points, SRGBColor colour, bool wraps = false);
void fillBackground(QWidget& widget, SRGBColor colour);

// A scrolling list clipped to corners rounded by 4 points.
class RoundedListArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace quessel
