#pragma once

#include <cstdint>
#include <optional>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"

namespace brisane {

// The geometry of a frame's orientation and crop. Pure functions, callable from any thread.
//
// Frames (all normalised, origin top-left, x right, y down, (1, 1) the bottom-right corner):
// - source frame: the decoded image as stored. Crops are stored in source coordinates, so a
//   crop does not move when the frame is later turned or mirrored;
// - display (rotated) frame: the source mirrored left-right when `mirrored` (x → 1 − x, in
//   source orientation, before turning), then turned by `degrees`. Its pixel size is
//   rotatedWidth × rotatedHeight;
// - straightened frame: the display frame turned by the straighten angle about its centre and
//   enclosed in its axis-aligned bounding box (the straightened box). A display-orientation
//   crop is read as normalised coordinates of this box.
//
// `degrees` is reduced to 0…359; only 90 (a quarter turn counter-clockwise on screen), 180
// and 270 turn the picture, every other value counts as 0. The straighten angle is in
// degrees, positive counter-clockwise on screen, clamped to ±45; an angle that is not finite
// counts as 0.
struct CropGeometry {
    CropGeometry() = delete;

    static constexpr double straightenLimitDegrees = 45.0;

    // The settings `togglingMirror` gives back.
    struct Orientation {
        int degrees = 0;
        bool mirrored = false;
        double straightenDegrees = 0;
        friend bool operator==(const Orientation&, const Orientation&) = default;
    };

    // `degrees` reduced to 0…359 (the remainder of division by 360, plus 360 when negative).
    // Degrees are taken as the recipe stores them (64-bit), so that a caller never narrows a
    // stored value to `int` before the reduction and turns the picture differently.
    static int reducedDegrees(std::int64_t degrees);

    static Point displayPoint(Point source, std::int64_t degrees, bool mirrored);
    static Point sourcePoint(Point display, std::int64_t degrees, bool mirrored);
    // The rectangle spanned by the images of the two corners (minX, minY) and (maxX, maxY).
    static Rect displayRect(const Rect& source, std::int64_t degrees, bool mirrored);
    static Rect sourceRect(const Rect& display, std::int64_t degrees, bool mirrored);

    // The settings under which the displayed picture is the left-right mirror image of the
    // current one (the crop is unaffected).
    static Orientation togglingMirror(std::int64_t degrees, bool mirrored, double straightenDegrees);
    // The quarter turn that shows the same picture when the unmirrored source is turned first
    // and mirrored afterwards.
    static int uprightFeedDegrees(std::int64_t degrees, bool mirrored);

    // The crop clipped to the unit square, or nothing when it is empty, a sliver (under 0.02
    // wide or high) or practically the whole frame.
    static std::optional<Rect> validated(const Rect& crop);

    // The crop in display pixels (whole-pixel edges, inside 0, 0, W, H), without straightening.
    // Null when the crop lies outside the frame.
    static Rect displayPixelRect(const Rect& sourceCrop, std::int64_t degrees, int rotatedWidth, int rotatedHeight,
                                 bool mirrored);

    static double clampedStraightenDegrees(double degrees);
    static Size straightenedBoxSize(double width, double height, double angleDegrees);
    // A normalised point of the straightened box to the display frame, and back.
    static Point rotatedFramePoint(Point fromStraightened, double angleDegrees, double rotatedWidth,
                                   double rotatedHeight);
    static Point straightenedPoint(Point fromRotatedFrame, double angleDegrees, double rotatedWidth,
                                   double rotatedHeight);
    // The crop (normalised in the straightened box) scaled about its centre, keeping its aspect,
    // until its corners lie inside the turned picture less a margin of 0.2 % of the shorter side;
    // a crop centred outside that area is moved to the middle first.
    static Rect constrainedCrop(const Rect& crop, double angleDegrees, double rotatedWidth, double rotatedHeight);
    // The display crop normalised in the straightened box: the display rectangle of the source
    // crop, kept inside the straightened picture; without a crop, the largest centred rectangle
    // that straightening leaves (nothing when the angle is 0).
    static std::optional<Rect> straightenedCropFrame(const std::optional<Rect>& sourceCrop, std::int64_t degrees,
                                                     double angleDegrees, double rotatedWidth,
                                                     double rotatedHeight, bool mirrored);
    // `straightenedCropFrame` in pixels of the straightened box (whole-pixel edges, inside it).
    static std::optional<Rect> displayPixelRect(const std::optional<Rect>& sourceCrop, std::int64_t degrees,
                                                double straightenDegrees, int rotatedWidth, int rotatedHeight,
                                                bool mirrored);
};

}  // namespace brisane
