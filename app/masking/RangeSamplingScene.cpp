/*
 * Turns the state of a range session into a display list in image-local coordinates, in two steps.
 * rangeSamplingSceneInputs gathers what is needed from the model, and buildRangeSamplingScene
 * works from those inputs alone, so the selection rules need neither a model nor a widget. Source
 * positions pass through the display geometry to crop fractions and are then multiplied by the
 * image size. Marks that cannot be mapped are silently left out.
 */
#include "app/masking/RangeSamplingScene.h"

#include <algorithm>
#include <array>

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

using brisane::Point;
using brisane::Rect;
using brisane::Size;

// The values fill the struct in declaration order, so reordering its fields would swap sizes
// without a compile error. At s = 1.15 they are 16.1, 4.6, 20.7, 32.2 and 26.45.
RangeGlyphSizes rangeGlyphSizes(double s)
{
    return {14 * s, 4 * s, 18 * s, 28 * s, 23 * s};
}

std::optional<Point> displayedPointForSource(Point source, Size image, const MaskDisplayGeometry& geometry)
{
    if (!geometry)
        return std::nullopt;
    const std::optional<Point> crop = geometry->normalizedCropPoint(source);
    if (!crop)
        return std::nullopt;
    // A crop fraction of (0.25, 0.5) on an 800 by 600 image gives (200, 300). A fraction of 1.2
    // gives x = 960, outside the image, so callers that need a bound must check it.
    return Point{crop->x * image.width, crop->y * image.height};
}

std::optional<Rect> displayedRectForSourceRect(const Rect& source, Size image, const MaskDisplayGeometry& geometry)
{
    // Written as a negated comparison so that a NaN size is refused as well.
    if (!(image.width > 0 && image.height > 0) || !geometry)
        return std::nullopt;
    // Accepts boxes with negative extents: x = 0.6 with width -0.2 gives left 0.4 and right 0.6.
    const double left = std::min(source.x, source.x + source.width);
    const double right = std::max(source.x, source.x + source.width);
    const double top = std::min(source.y, source.y + source.height);
    const double bottom = std::max(source.y, source.y + source.height);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const Point corner : std::array<Point, 4>{{{left, top}, {right, top}, {left, bottom}, {right, bottom}}}) {
        const std::optional<Point> mapped = displayedPointForSource(corner, image, geometry);
        if (!mapped)
            return std::nullopt;
        // The first corner seeds all four bounds. Starting from the initial zeros instead would
        // stretch the box to the image's top-left corner.
        minX = first ? mapped->x : std::min(minX, mapped->x);
        maxX = first ? mapped->x : std::max(maxX, mapped->x);
        minY = first ? mapped->y : std::min(minY, mapped->y);
        maxY = first ? mapped->y : std::max(maxY, mapped->y);
        first = false;
    }
    // On an image 800 wide, a box mapped to -20…120 is clipped to 0…120. One that only touches an
    // edge ends with zero width or height and is dropped below.
    const double x0 = std::max(minX, 0.0);
    const double x1 = std::min(maxX, image.width);
    const double y0 = std::max(minY, 0.0);
    const double y1 = std::min(maxY, image.height);
    if (!(x1 > x0 && y1 > y0))
        return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

RangeSamplingSceneInputs rangeSamplingSceneInputs(const WorkspaceModel& model, Size image,
                                                  std::optional<Point> dragPoint, double textScale)
{
    RangeSamplingSceneInputs inputs;
    const std::optional<WorkspaceModel::RangeMaskEditingSession>& session = model.rangeMaskEditing();
    inputs.sessionActive = model.rangeMaskSessionActive();
    // False when there is no session at all, so this flag has to be read together with
    // sessionActive.
    inputs.createsComponent = session && !session->componentID;
    if (inputs.sessionActive && !inputs.createsComponent) {
        inputs.regionMarkers = rangeMaskRegionMarkers(model);
        inputs.pointMarkers = rangeMaskPointMarkers(model);
        inputs.movingID = model.rangeMaskMovingContributionID();
    }
    inputs.markerSourcePoint = model.rangeMaskMarkerSourcePoint();
    inputs.dragPoint = dragPoint;
    inputs.image = image;
    inputs.geometry = model.activeDisplayGeometry();
    inputs.textScale = textScale;
    return inputs;
}

RangeSamplingScene buildRangeSamplingScene(const RangeSamplingSceneInputs& inputs)
{
    RangeSamplingScene scene;
    // Set before the early return, so an inactive scene carries sizes too, and a new text scale
    // makes it compare unequal to the old one.
    scene.sizes = rangeGlyphSizes(inputs.textScale);
    if (!inputs.sessionActive)
        return scene;
    const bool listed = !inputs.createsComponent;
    if (listed) {
        // Taken from the inputs, not from what ends up drawn. A component whose only box is being
        // moved or lies outside the image still counts as having markers, which keeps the
        // last-sample square hidden.
        scene.hasMarkers = !inputs.regionMarkers.empty() || !inputs.pointMarkers.empty();
        for (const RangeMaskSourceRegionMarker& marker : inputs.regionMarkers) {
            // With nothing being moved, movingID is empty and equals no id, so every box goes on
            // to the mapping.
            if (marker.id == inputs.movingID)
                continue;
            if (const std::optional<Rect> shown = displayedRectForSourceRect(marker.rect, inputs.image, inputs.geometry))
                scene.boxes.push_back({marker.id, *shown});
        }
        for (const RangeMaskSourcePointMarker& marker : inputs.pointMarkers) {
            const std::optional<Point> shown = displayedPointForSource(marker.point, inputs.image, inputs.geometry);
            // Both edges are included: on an image 800 wide, x = 800 is kept and x = 800.5 is
            // dropped.
            if (shown && shown->x >= 0 && shown->x <= inputs.image.width && shown->y >= 0
                && shown->y <= inputs.image.height)
                scene.points.push_back({marker.id, *shown});
        }
    }
    // A pressed point wins over the last sample, even when the component has markers. The last
    // sample is not checked against the image bounds, so its square may lie partly or wholly
    // outside.
    if (inputs.dragPoint)
        scene.sampleSquare = inputs.dragPoint;
    else if (!scene.hasMarkers && inputs.markerSourcePoint)
        scene.sampleSquare = displayedPointForSource(*inputs.markerSourcePoint, inputs.image, inputs.geometry);
    return scene;
}

}  // namespace quessel
