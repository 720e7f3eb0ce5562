#pragma once

class QAbstractScrollArea;

namespace quessel {

// The room a scroll bar of `area` takes beside what it scrolls: the bar's width, and the gap the
// style leaves between the bar and the contents where it draws the frame only around them.
int scrollBarRoom(const QAbstractScrollArea& area);

}  // namespace quessel
