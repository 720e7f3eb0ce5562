#pragma once

// The geometry of the mask edit layer on the image, without Qt: the mapping between the layer's
// points and normalised source points through the active frame's display geometry, the sizes of
// the handle glyph, the right-button target search over the linear gradients, the whole-gradient
// move, the ellipse's axis ends and knob positions, and the turn of a knob drag.

#include <optional>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/DisplayGeometry.h"

namespace brisane {
struct MaskComponent;
}  // namespace brisane

namespace quessel {

using MaskDisplayGeometry = std::optional<WorkspaceModel::DisplayGeometry>;

// A point of the layer (in `rect`, the displayed image) as a normalised point of the unturned
// source, clamped into the image: a pointer outside the picture maps onto its edge. None when
// `rect` has no area or there is no display geometry.
std::optional<brisane::Point> maskSourcePoint(brisane::Point view, const brisane::Rect& rect,
                                              const MaskDisplayGeometry& geometry);
// A normalised source point as a point of the layer, not clamped (a point outside the crop lies
// outside `rect`). None without display geometry or with an empty crop frame.
std::optional<brisane::Point> maskViewPoint(brisane::Point source, const brisane::Rect& rect,
                                            const MaskDisplayGeometry& geometry);
// Width over height of the source preview; 1 when it is missing or less than a pixel high.
double maskSourceAspect(double width, double height);

// The handle glyph and the ellipse's turn knob at a text-size scale s (1.15 small … 1.75
// extra large): diameter 16·s, knob 20·s beyond the axis end, the knob's symbol 8·s.
struct MaskHandleSizes {
    double diameter = 0;
    double knobDistance = 0;
    double glyphSize = 0;
};
MaskHandleSizes maskHandleSizes(double textScale);

// The on-screen geometry of one linear gradient, built with the layer: its ends on the layer and
// in the source when the zone was built.
struct LinearDragZone {
    brisane::Uuid layerID;
    brisane::Uuid componentID;
    brisane::Point start;
    brisane::Point end;
    brisane::Point startSource;
    brisane::Point endSource;
    friend bool operator==(const LinearDragZone&, const LinearDragZone&) = default;
};

// What a right press takes: one end of a gradient, or the whole gradient grabbed at a point.
struct LinearDragTarget {
    LinearDragZone zone;
    bool isLine = false;
    bool isStart = false;  // for an end
    brisane::Point grab;   // for a line: where the button went down
};

// Within 14 points of an end (every zone's ends before any line; start before end), else within
// 8 points of a segment (a zero-length one measured to its start); the first zone in order wins.
std::optional<LinearDragTarget> linearDragTarget(const std::vector<LinearDragZone>& zones, brisane::Point point);

// The offset that moves a gradient whose ends were `start` and `end` at the press by the
// pointer's travel from `grab` to `current` (source points), keeping both ends inside the image
// on each axis. An end already outside 0…1 widens that axis's range to include no movement, so
// the gradient can move back in but not further out.
brisane::Point linearGradientOffset(brisane::Point start, brisane::Point end, brisane::Point grab,
                                    brisane::Point current);

// The ends of the ellipse's x and y axes in normalised source coordinates, for a source of
// `aspect` (width over height).
struct RadialAxisEnds {
    brisane::Point xEnd;
    brisane::Point yEnd;
};
RadialAxisEnds radialAxisEnds(const brisane::MaskComponent& component, double aspect);

// The turn knob's centre: `distance` points beyond the axis end `end` on the line from `centre`.
brisane::Point rotationKnobCentre(brisane::Point centre, brisane::Point end, double distance);

// Follows a knob drag around the ellipse's centre in source pixel space and gives each event's
// change of direction in degrees. The first event only records where the pointer points; a
// pointer on the centre changes nothing; the change wraps through ±180.
class RadialTurnTracker {
public:
    // The turn since the previous event; none for the first event, a pointer on the centre or
    // no change.
    std::optional<double> turn(brisane::Point source, brisane::Point centre, double aspect);
    void reset() { previous_.reset(); }
    bool isTracking() const { return previous_.has_value(); }

private:
    std::optional<double> previous_;
};

}  // namespace quessel
