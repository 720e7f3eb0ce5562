#pragma once

// The crop overlay's geometry, Qt-free so that the overlay and the tests share one definition.
// Positions are in the overlay's points, origin at its top-left corner, y down. The crop frame
// the model keeps is normalised to the straightened bounds: the bounding box of the fitted image
// turned by the straighten angle about its centre.

#include <optional>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"

namespace quessel {

// In drawing and hit-testing order.
enum class CropHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
inline constexpr CropHandle allCropHandles[] = {CropHandle::topLeft,     CropHandle::top,
                                                CropHandle::topRight,    CropHandle::right,
                                                CropHandle::bottomRight, CropHandle::bottom,
                                                CropHandle::bottomLeft,  CropHandle::left};

// A handle is caught from this far (points, whatever the text size).
inline constexpr double cropHandleCatchRadius = 14;
// A freely or ratio-locked resized frame keeps each side at least this long (points).
inline constexpr double cropFrameMinimumSide = 32;

brisane::Point cropHandlePoint(CropHandle handle, const brisane::Rect& rect);

// What lies under the pointer: a handle, the inside of the frame, or the outside with the
// compass sector of the pointer around the frame's centre.
struct CropZone {
    enum class Kind { handle, inside, outside };
    Kind kind = Kind::inside;
    CropHandle handle = CropHandle::topLeft;  // for `handle`
    int sector = 0;                           // for `outside`

    static CropZone onHandle(CropHandle handle) { return {Kind::handle, handle, 0}; }
    static CropZone inside() { return {}; }
    static CropZone outside(int sector) { return {Kind::outside, CropHandle::topLeft, sector}; }
    friend bool operator==(const CropZone&, const CropZone&) = default;
};

// The drag in progress, fixed when it begins: every change starts again from it.
struct CropDrag {
    enum class Kind { resize, move, rotate };
    Kind kind = Kind::move;
    CropHandle handle = CropHandle::topLeft;  // resize: the handle dragged
    brisane::Rect anchor;                     // the frame rectangle when the drag began
    brisane::Point grip;                      // move: the press's offset from the frame's top-left corner
    double anchorAngle = 0;                   // rotate: the angle when the drag began
    double startBearing = 0;                  // rotate: the press's bearing around the frame's centre (radians)
};

// A change of the frame and angle, as the overlay hands it to its host.
struct CropOverlayEdit {
    brisane::Rect frame;  // normalised to the straightened bounds of `angleDegrees`
    double angleDegrees = 0;
};

// The bounding box of `imageRect` turned by the angle (clamped to ±45°) about its centre.
brisane::Rect straightenedBounds(const brisane::Rect& imageRect, double angleDegrees);
// The normalised frame in points of the bounds, and back.
brisane::Rect cropFrameRect(const brisane::Rect& normalisedFrame, const brisane::Rect& bounds);
brisane::Rect normalisedCropFrame(const brisane::Rect& frameRect, const brisane::Rect& bounds);

// The handle nearest to `point` within the catch radius; on equal distances the earlier handle.
std::optional<CropHandle> caughtCropHandle(brisane::Point point, const brisane::Rect& frameRect);
// Handles first, then the inside, then the outside with its sector.
CropZone cropHitZone(brisane::Point point, const brisane::Rect& frameRect);

// The compass sector 0…7 of `point` around `centre`: 0 straight above, counter-clockwise on
// screen (2 left, 4 below, 6 right), each 45° wide and centred on its direction.
int rotationCursorSector(brisane::Point point, brisane::Point centre);

// The drag a press at `start` begins on the frame rectangle: a handle resizes, the inside moves,
// the outside rotates.
CropDrag beginCropDrag(brisane::Point start, const brisane::Rect& frameRect, double angleDegrees);

// The frame a move or resize drag gives with the pointer at `location` (clamped into the bounds),
// in points. A resize keeps `aspectRatio` (width ÷ height) when there is one.
brisane::Rect draggedCropFrame(const CropDrag& drag, brisane::Point location, const brisane::Rect& bounds,
                               std::optional<double> aspectRatio);
// A ratio-locked resize: a corner follows the pointer's projection onto the ratio's diagonal
// from the fixed opposite corner, an edge keeps the frame centred on the anchor's centre line;
// both sides stay at least the minimum and the frame stays inside the bounds.
brisane::Rect ratioLockedCropFrame(CropHandle handle, brisane::Point location, const brisane::Rect& anchor,
                                   const brisane::Rect& bounds, double ratio);
// A rotate drag's angle with the pointer at `location`: the anchor angle less the angle swept
// around the anchor frame's centre (wrapped into ±180°), clamped to ±45°.
double rotatedCropAngle(const CropDrag& drag, brisane::Point location);

// The edit one change of a drag makes: the new frame (normalised, kept inside the turned
// picture) and the angle that goes with it.
CropOverlayEdit cropDragEdit(const CropDrag& drag, brisane::Point location, const brisane::Rect& imageRect,
                      double angleDegrees, std::optional<double> aspectRatio);

// The ratio the Original aspect keeps on the canvas: the shown image's width ÷ height turned to
// the frame's orientation in the straightened image (landscape or square: the larger of the
// ratio and its reciprocal). None for an image under one pixel on a side.
std::optional<double> originalCropRatio(brisane::Size imagePixels, double angleDegrees,
                                        const brisane::Rect& normalisedFrame);

}  // namespace quessel
