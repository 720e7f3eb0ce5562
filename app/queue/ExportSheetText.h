#pragma once

// Small helpers the export sheet's widgets share: scaled fonts, text colours, and user text
// made safe for tooltips (titles: LiteralTitle.h).

#include <QFont>
#include <QString>

#include "app/viewkit/Palette.h"

class QWidget;

namespace quessel {

// The widget's font at `points` (a size already multiplied by the text-size factor), optionally semibold.
void setSheetFont(QWidget& widget, double points, bool semibold = false);
void setSheetTextColour(QWidget& widget, SRGBColor colour);
// A tooltip that holds a frame label or a path: escaped and marked as rich text, so whatever
// the user's text holds shows as written and never turns into markup.
QString plainTooltip(const QString& tooltip);

}  // namespace quessel
