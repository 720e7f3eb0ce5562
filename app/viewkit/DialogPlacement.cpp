#include "app/viewkit/DialogPlacement.h"

#include <algorithm>

namespace quessel {

namespace {

// The start of a span of `length` moved the least distance into [areaStart, areaStart + areaLength).
int placedStart(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

DialogPlacement placeDialog(const DialogExtent& dialog, const QRect& area)
{
    const int fullHeight = dialog.frame.height() + dialog.listShortfall;  // the lists at their preferred heights
    const int shortfall = std::clamp(fullHeight - area.height(), 0, dialog.mostShortfall);
    const int withLists = fullHeight - shortfall;
    const int height = dialog.minimumHeight
                           ? std::max(std::min(withLists, area.height()), std::min(*dialog.minimumHeight, withLists))
                           : withLists;
    const int width = dialog.frame.width();
    const QPoint topLeft(placedStart(dialog.frame.left(), width, area.left(), area.width()),
                         placedStart(dialog.frame.top(), height, area.top(), area.height()));
    return {QRect(topLeft, QSize(width, height)), shortfall};
}

}  // namespace quessel
