// The display geometry of the active frame: everything needed to map between the unturned
// source, where tools and masks keep their points, and the turned, mirrored, straightened and
// cropped picture the canvas shows. Recomputed from the model's state at every call.

#include "app/workspace/DisplayGeometry.h"

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

using brisane::CropGeometry;
using brisane::Point;
using brisane::Rect;

// Applies the steps in display order: quarter turn and mirror, then straightening, then the crop.
// sourcePoint undoes them in the reverse order, so a step changed here must be changed there too,
// or picks and drawn points drift apart.
std::optional<Point> WorkspaceModel::DisplayGeometry::normalizedCropPoint(Point sourcePoint) const
{
    Point display = CropGeometry::displayPoint(sourcePoint, rotation, mirrored);
    if (angle != 0)
        display = CropGeometry::straightenedPoint(display, angle, rotatedWidth, rotatedHeight);
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones, before the divisions below.
    if (!(frame.width > 0) || !(frame.height > 0))
        return std::nullopt;
    // With minX 0.25 and width 0.5, a display x of 0.5 gives 0.5, and 0.1 gives −0.3, left of the
    // crop.
    return Point{(display.x - frame.minX()) / frame.width, (display.y - frame.minY()) / frame.height};
}

Point WorkspaceModel::DisplayGeometry::sourcePoint(Point cropPoint) const
{
    // Undoes the division in normalizedCropPoint: with minX 0.25 and width 0.5, a crop x of 0.5
    // gives 0.25 + 0.25 = 0.5. Nothing is divided, so a frame without area needs no check.
    Point display{frame.minX() + cropPoint.x * frame.width, frame.minY() + cropPoint.y * frame.height};
    if (angle != 0)
        display = CropGeometry::rotatedFramePoint(display, angle, rotatedWidth, rotatedHeight);
    return CropGeometry::sourcePoint(display, rotation, mirrored);
}

std::optional<WorkspaceModel::DisplayGeometry> WorkspaceModel::activeDisplayGeometry() const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return std::nullopt;
    auto preview = state_->sourcePreviews.find(active->id());
    if (preview == state_->sourcePreviews.end() || preview->second.isNull())
        return std::nullopt;
    const brisane::NegativeConversionRecipe& recipe = active->recipe;

    DisplayGeometry geometry;
    // The reduced value lets the test below compare with 90 and 270 alone; a recipe turn of −90
    // arrives as 270.
    geometry.rotation = CropGeometry::reducedDegrees(recipe.rotationDegrees);
    const bool quarterTurn = geometry.rotation == 90 || geometry.rotation == 270;
    const double width = preview->second.width();
    const double height = preview->second.height();
    // A 600 × 400 preview turned by 90 becomes 400 × 600; a half turn keeps 600 × 400.
    geometry.rotatedWidth = quarterTurn ? height : width;
    geometry.rotatedHeight = quarterTurn ? width : height;
    // While the analysis boundary is drawn, or the density inset dragged, the whole frame shows
    // unstraightened and uncropped; the recipe keeps its crop and straighten.
    const bool straighteningSuspended = state_->showsAnalysisBoundary || state_->densityInsetDragActive;
    geometry.angle = straighteningSuspended ? 0 : CropGeometry::clampedStraightenDegrees(recipe.straightenDegrees);
    geometry.mirrored = recipe.mirrored;

    // The whole picture stays the base when the recipe has no crop, when validation refuses it, or
    // while straightening is suspended.
    Rect baseCrop{0, 0, 1, 1};
    if (!straighteningSuspended && recipe.cropRect)
        if (std::optional<Rect> crop = CropGeometry::validated(recipe.cropRect->rect()))
            baseCrop = CropGeometry::displayRect(*crop, geometry.rotation, geometry.mirrored);

    // Without straightening the bounding box is the turned picture itself, so the crop passes
    // through unchanged.
    if (geometry.angle == 0) {
        geometry.frame = baseCrop;
        geometry.boxWidth = geometry.rotatedWidth;
        geometry.boxHeight = geometry.rotatedHeight;
    } else {
        // Runs for an uncropped frame as well, so the result can differ from the unit rectangle
        // although the recipe holds no crop.
        geometry.frame =
            CropGeometry::constrainedCrop(baseCrop, geometry.angle, geometry.rotatedWidth, geometry.rotatedHeight);
        const brisane::Size box =
            CropGeometry::straightenedBoxSize(geometry.rotatedWidth, geometry.rotatedHeight, geometry.angle);
        geometry.boxWidth = box.width;
        geometry.boxHeight = box.height;
    }
    return geometry;
}

std::optional<brisane::Size> WorkspaceModel::activeSourcePreviewSize() const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return std::nullopt;
    auto preview = state_->sourcePreviews.find(active->id());
    if (preview == state_->sourcePreviews.end() || preview->second.isNull())
        return std::nullopt;
    const double width = preview->second.width();
    const double height = preview->second.height();
    // The remainder keeps the sign of the turn, so −90 stays −90 and is lifted by 180 to 90; 270
    // gives 90 directly, and 180 gives 0, which swaps nothing.
    const std::int64_t halfTurns = active->recipe.rotationDegrees % 180;
    const bool quarterTurn = (halfTurns < 0 ? halfTurns + 180 : halfTurns) == 90;
    return quarterTurn ? brisane::Size{height, width} : brisane::Size{width, height};
}

}  // namespace quessel
