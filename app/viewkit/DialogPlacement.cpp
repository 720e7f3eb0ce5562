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

// The room a scroll bar takes across `shortfall`'s other direction: the vertical bar's width
// where the content scrolls up and down, the horizontal bar's height where it scrolls sideways.
QSize scrollBarsRoom(QSize shortfall, int room)
{
    return {shortfall.height() > 0 ? room : 0, shortfall.width() > 0 ? room : 0};
}

// How far content of the frame `size` (scroll bars aside) shows less than it is whole to fit
// `area`, within `most`. Each bar that shows takes room across the other direction, which may
// make that direction scroll too: the shortfall is sought again until the bars settle (a
// direction never stops scrolling once it does, so two rounds more at most).
QSize contentShortfallFor(QSize size, QSize area, QSize most, int room)
{
    QSize shortfall;
    for (int round = 0; round < 3; ++round) {
        const QSize withBars = size + scrollBarsRoom(shortfall, room);
        const QSize next(std::clamp(withBars.width() - area.width(), 0, most.width()),
                         std::clamp(withBars.height() - area.height(), 0, most.height()));
        if (next == shortfall)
            break;
        shortfall = next;
    }
    return shortfall;
}

}  // namespace

DialogPlacement placeDialog(const DialogExtent& dialog, const QRect& area)
{
    const DialogContentExtent& content = dialog.content;
    // The frame with its lists at their preferred heights and its content whole, without bars.
    const QSize whole = dialog.frame.size() + content.shortfall + QSize(0, dialog.listShortfall) -
                        scrollBarsRoom(content.shortfall, content.scrollBarRoom);
    const int listShortfall = std::clamp(whole.height() - area.height(), 0, dialog.mostShortfall);
    const QSize withLists = whole - QSize(0, listShortfall);
    // What the lists give, the content no longer has to give.
    const QSize mostContentShortfall(
        content.mostShortfall.width(),
        std::max(0, content.mostShortfall.height() - (listShortfall - dialog.listShortfall)));
    const QSize contentShortfall =
        contentShortfallFor(withLists, area.size(), mostContentShortfall, content.scrollBarRoom);
    const QSize fitted = withLists - contentShortfall + scrollBarsRoom(contentShortfall, content.scrollBarRoom);

    const int height = dialog.minimumHeight ? std::max(std::min(fitted.height(), area.height()),
                                                       std::min(*dialog.minimumHeight, fitted.height()))
                                            : fitted.height();
    const int width = dialog.minimumWidth ? std::max(std::min(fitted.width(), area.width()),
                                                     std::min(*dialog.minimumWidth, fitted.width()))
                                          : fitted.width();
    const QPoint topLeft(placedStart(dialog.frame.left(), width, area.left(), area.width()),
                         placedStart(dialog.frame.top(), height, area.top(), area.height()));
    return {QRect(topLeft, QSize(width, height)), listShortfall, contentShortfall};
}

}  // namespace quessel
