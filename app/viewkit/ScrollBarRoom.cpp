/*
 * Adds the vertical bar's hinted width to the style's gap, which counts only where the style
 * frames just the contents; the bar need not be visible.
 */
#include "app/viewkit/ScrollBarRoom.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace quessel {

int scrollBarRoom(const QAbstractScrollArea& area)
{
    const QStyle* style = area.style();
    const bool spaced = style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, &area);
    const int spacing = spaced ? style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, &area) : 0;
    return area.verticalScrollBar()->sizeHint().width() + spacing;
}

}  // namespace quessel
