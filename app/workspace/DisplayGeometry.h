#pragma once

#include <optional>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// How the active frame is shown: turned by a quarter turn, mirrored, straightened and cropped
// as its recipe says. Tools and masks keep their points in normalised coordinates of the
// unturned source; this maps between the two. Made by WorkspaceModel::activeDisplayGeometry
// from the model's state at the call; nothing is kept.
struct WorkspaceModel::DisplayGeometry {
    int rotation = 0;           // the recipe's quarter turn in degrees, within 0…359
    bool mirrored = false;
    double angle = 0;           // the straighten angle in effect, −45…45 (0 while suspended)
    double rotatedWidth = 0;    // the source preview's size after the quarter turn, pixels
    double rotatedHeight = 0;
    double boxWidth = 0;        // the bounding box of that picture turned by `angle`, pixels
    double boxHeight = 0;
    // The crop frame, normalised in the straightened box (as crops are expressed); the unit
    // rectangle when nothing is cropped or straightened.
    brisane::Rect frame{0, 0, 1, 1};

    // A normalised source point in the unit coordinates of `frame` (outside 0…1 when it lies
    // outside the crop; not clamped). None when `frame` has no area.
    std::optional<brisane::Point> normalizedCropPoint(brisane::Point sourcePoint) const;
    // The inverse: a point in the unit coordinates of `frame` (a pick on the displayed, cropped
    // picture) as a normalised point of the unturned, unmirrored source.
    brisane::Point sourcePoint(brisane::Point cropPoint) const;

    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

}  // namespace quessel
