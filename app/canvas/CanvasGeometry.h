#pragma once

// The canvas's geometry, Qt-free so that the views and the tests share one definition. Sizes and
// positions are in points (logical pixels), origin at the canvas's top-left corner, y down.

#include <cstdint>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"

namespace quessel {

// The margin kept free around a fitted image on every side.
inline constexpr double fittedImageMargin = 24;

// Where a fitted image of `imagePixels` is drawn in a canvas of `canvas` points: scaled to fit
// the canvas less the margins (aspect kept), centred. The scale stays positive in a canvas no
// larger than the margins. An empty image (or one whose size is not a number) gets an empty
// rectangle at the canvas centre.
brisane::Rect fittedImageRect(brisane::Size canvas, brisane::Size imagePixels);

// The 1:1 document size: one image pixel per device pixel. `devicePixelRatio` is the window's
// ratio; without a screen (0, negative or not a number) a ratio of 2 is assumed.
brisane::Size actualSizeDocument(brisane::Size imagePixels, double devicePixelRatio);

// The analysis-area outline in canvas coordinates for an image drawn in `imageRect`: the inset
// (clamped to 0…0.25; not a number counts as 0) taken on every edge of the source frame, then
// turned and mirrored as the frame is displayed.
brisane::Rect analysisOutlineRect(brisane::Rect imageRect, double edgeExclusion, std::int64_t rotationDegrees,
                                  bool mirrored);

// Where a labelled box's caption sits: at its top-trailing corner when the box's left edge lies
// right of the middle of the image area, else at its top-leading corner; moved up 20 points
// (above the box) when the box's top edge lies at least 20 points below the top of the visible
// area, else 3 points down (inside the box).
struct CaptionPlacement {
    bool trailing = false;
    double verticalOffset = 0;
    friend bool operator==(const CaptionPlacement&, const CaptionPlacement&) = default;
};
CaptionPlacement captionPlacement(brisane::Rect box, double imageMidX, double visibleTop);

// Split compare: the divider's position for a pointer at `x` in a view `width` points wide, kept
// within 5 %…95 % so neither image can be hidden; a view without width keeps the middle.
double splitPositionForPointer(double x, double width);
// A press becomes a divider drag once the pointer has moved this far (points).
inline constexpr double splitDragMinimumDistance = 2;
bool splitDragHasBegun(brisane::Point press, brisane::Point current);

}  // namespace quessel
