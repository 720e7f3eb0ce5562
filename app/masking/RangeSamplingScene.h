#pragma once

// What the range-sampling layer draws over the image while a range session is open, without
// Qt: the sampled boxes and points of the session's component mapped onto the displayed image,
// the sample square, and the glyph sizes. All in image-local points: (0, 0) is the displayed
// image's top-left corner, (width, height) its bottom-right one.

#include <optional>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/MaskEditGeometry.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

class WorkspaceModel;

// Glyph sizes in points at a text-size scale s (1.15 small … 1.75 extra large): the point
// glyph's ring 14·s, its dot 4·s, its cross arms 18·s; the sample square 28·s outside, 23·s
// inside. Box outlines follow their box and do not scale.
struct RangeGlyphSizes {
    double ring = 0;
    double dot = 0;
    double arm = 0;
    double squareOuter = 0;
    double squareInner = 0;
    friend bool operator==(const RangeGlyphSizes&, const RangeGlyphSizes&) = default;
};
RangeGlyphSizes rangeGlyphSizes(double textScale);

// A source box on the displayed image: the upright bounding box of its four mapped corners
// (a straightened frame turns them), clipped to the image. None without an image of positive
// size, when a corner cannot be mapped, or when nothing of it is left.
std::optional<brisane::Rect> displayedRectForSourceRect(const brisane::Rect& source, brisane::Size image,
                                                        const MaskDisplayGeometry& geometry);
// A source point on the displayed image, not clipped; none when it cannot be mapped.
std::optional<brisane::Point> displayedPointForSource(brisane::Point source, brisane::Size image,
                                                      const MaskDisplayGeometry& geometry);

struct RangeSamplingSceneInputs {
    bool sessionActive = false;
    // The session has no component yet: it shows none of the model's markers.
    bool createsComponent = false;
    std::vector<RangeMaskSourceRegionMarker> regionMarkers;
    std::vector<RangeMaskSourcePointMarker> pointMarkers;
    std::optional<brisane::Uuid> movingID;
    std::optional<brisane::Point> markerSourcePoint;
    // A press still within the click distance of its start, image-local.
    std::optional<brisane::Point> dragPoint;
    brisane::Size image;
    MaskDisplayGeometry geometry;
    double textScale = 1.15;
};
RangeSamplingSceneInputs rangeSamplingSceneInputs(const WorkspaceModel& model, brisane::Size image,
                                                  std::optional<brisane::Point> dragPoint, double textScale);

struct RangeBoxMark {
    brisane::Uuid id;
    brisane::Rect rect;
    friend bool operator==(const RangeBoxMark&, const RangeBoxMark&) = default;
};
struct RangePointMark {
    brisane::Uuid id;
    brisane::Point centre;
    friend bool operator==(const RangePointMark&, const RangePointMark&) = default;
};

// The display list, bottom to top: boxes (the one being moved left to the surface), points
// (inside the image, its edges included), then the sample square: at the pressed point, or,
// while the component has no marker at all, at the last sample's point.
struct RangeSamplingScene {
    std::vector<RangeBoxMark> boxes;
    std::vector<RangePointMark> points;
    bool hasMarkers = false;
    std::optional<brisane::Point> sampleSquare;
    RangeGlyphSizes sizes;
    friend bool operator==(const RangeSamplingScene&, const RangeSamplingScene&) = default;
};
RangeSamplingScene buildRangeSamplingScene(const RangeSamplingSceneInputs& inputs);

}  // namespace quessel
