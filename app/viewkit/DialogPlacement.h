#pragma once

// Where a dialog goes on its screen: inside the screen's available area (what panels and docks
// leave), its scrolling lists giving way first when it is taller than that, then its content
// scrolling, its buttons staying below it in view. Geometry only, so the rule is tested with a
// table.

#include <optional>

#include <QRect>
#include <QSize>

namespace quessel {

// The content of a dialog above its buttons, when it can scroll (DialogContentArea.h).
struct DialogContentExtent {
    QSize shortfall{0, 0};      // how far it shows less than its whole size now
    QSize mostShortfall{0, 0};  // the most it can show less, with its lists as they are now
    int scrollBarRoom = 0;      // what a scroll bar takes across the content when it shows

    friend bool operator==(const DialogContentExtent&, const DialogContentExtent&) = default;
};

// A dialog's window, frame included, and what its scrolling lists and content can give.
struct DialogExtent {
    QRect frame;            // where it is now
    int listShortfall = 0;  // how far its lists fall short of their preferred heights now
    int mostShortfall = 0;  // how far they can fall short at most
    // How short its frame can be made when it can be resized; none for a sheet whose height
    // follows its content, which only its lists and its content area can make shorter.
    std::optional<int> minimumHeight;
    DialogContentExtent content;  // none can give for a dialog without a content area
    // How narrow its frame can be made when it can be resized sideways as well; none for a
    // dialog whose width only its content area can make narrower.
    std::optional<int> minimumWidth;
};

struct DialogPlacement {
    QRect frame;            // where it goes, and its size once its lists and content have given way
    int listShortfall = 0;  // how far its lists fall short of their preferred heights then
    QSize contentShortfall{0, 0};  // how far its content shows less than its whole size then

    friend bool operator==(const DialogPlacement&, const DialogPlacement&) = default;
};

// The dialog inside `area`: its lists give what the frame (at their preferred heights, its
// content whole) has too much for the area, as far as they can; then its content gives the rest
// of the height and what the frame is too wide, as far as it can, a scroll bar taking its room
// across the content where it scrolls; a dialog that can be resized is made no taller than the
// area (nor shorter than its minimum), and one that can be made narrower no wider than the area
// (nor narrower than its minimum); then it moves the least distance that brings it inside.
// One still taller or wider than the area keeps its top or its left edge on the area's, so its
// title and its start show.
DialogPlacement placeDialog(const DialogExtent& dialog, const QRect& area);

}  // namespace quessel
