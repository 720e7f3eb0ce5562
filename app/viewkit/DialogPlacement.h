#pragma once

// Where a dialog goes on its screen: inside the screen's available area (what panels and docks
// leave), its scrolling lists giving way first when it is taller than that. Geometry only, so the
// rule is tested with a table.

#include <optional>

#include <QRect>

namespace quessel {

// A dialog's window, frame included, and what its scrolling lists can give.
struct DialogExtent {
    QRect frame;            // where it is now
    int listShortfall = 0;  // how far its lists fall short of their preferred heights now
    int mostShortfall = 0;  // how far they can fall short at most
    // How short its frame can be made when it can be resized; none for a sheet whose height
    // follows its content, which only its lists can make shorter.
    std::optional<int> minimumHeight;
};

struct DialogPlacement {
    QRect frame;            // where it goes, and its height once its lists have given way
    int listShortfall = 0;  // how far its lists fall short of their preferred heights then

    friend bool operator==(const DialogPlacement&, const DialogPlacement&) = default;
};

// The dialog inside `area`: its lists give what the frame (at their preferred heights) has too
// much for the area, as far as they can; a dialog that can be resized is made no taller than the
// area (nor shorter than its minimum); then it moves the least distance that brings it inside.
// One still taller or wider than the area keeps its top or its left edge on the area's, so its
// title and its start show.
DialogPlacement placeDialog(const DialogExtent& dialog, const QRect& area);

}  // namespace quessel
