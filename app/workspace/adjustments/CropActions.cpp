// Crop and straighten of the active frame: the crop tool's geometry, fitting a chosen ratio
// into the current crop, turning that ratio on its side, and the commit that writes crop and
// angle into the recipe. Crops are stored normalised in source orientation; the tool works in
// display orientation, normalised to the straightened box, and every mapping between the two
// goes through CropGeometry.

#include <algorithm>
#include <cmath>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

using brisane::CropGeometry;
using brisane::Rect;

namespace {

bool isFinite(const Rect& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// The crop as the recipe stores it: validated, or none.
std::optional<brisane::CGRectCodable> storedForm(const std::optional<Rect>& sourceCrop)
{
    if (!sourceCrop)
        return std::nullopt;
    const std::optional<Rect> valid = CropGeometry::validated(*sourceCrop);
    if (!valid)
        return std::nullopt;
    return brisane::CGRectCodable(*valid);
}

// The largest rectangle of `ratio` (width ÷ height in pixels) inside the geometry's crop frame,
// centred on it, normalised to the straightened box.
Rect largestOfRatioInFrame(const WorkspaceModel::DisplayGeometry& geometry, double ratio)
{
    const Rect& frame = geometry.frame;
    const double framePixelWidth = geometry.boxWidth * frame.width;
    const double framePixelHeight = geometry.boxHeight * frame.height;
    const double width = std::min(framePixelWidth, ratio * framePixelHeight);
    const double height = width / ratio;
    const double normalisedWidth = width / geometry.boxWidth;
    const double normalisedHeight = height / geometry.boxHeight;
    return {frame.midX() - normalisedWidth / 2, frame.midY() - normalisedHeight / 2, normalisedWidth,
            normalisedHeight};
}

}  // namespace

std::optional<WorkspaceModel::DisplayGeometry> WorkspaceModel::cropToolGeometry() const
{
    if (state_->activeTool != Tool::crop)
        return std::nullopt;
    const brisane::NegativeConversionJob* active = activeJob();
    const std::optional<brisane::Size> rotated = activeSourcePreviewSize();
    if (!active || !rotated)
        return std::nullopt;
    const brisane::NegativeConversionRecipe& recipe = active->recipe;

    DisplayGeometry geometry;
    geometry.rotation = CropGeometry::reducedDegrees(recipe.rotationDegrees);
    geometry.mirrored = recipe.mirrored;
    geometry.rotatedWidth = rotated->width;
    geometry.rotatedHeight = rotated->height;
    geometry.angle = CropGeometry::clampedStraightenDegrees(recipe.straightenDegrees);
    if (recipe.cropRect)
        if (const std::optional<Rect> crop = CropGeometry::validated(recipe.cropRect->rect()))
            geometry.frame = CropGeometry::displayRect(*crop, geometry.rotation, geometry.mirrored);
    if (geometry.angle == 0) {
        geometry.boxWidth = geometry.rotatedWidth;
        geometry.boxHeight = geometry.rotatedHeight;
        return geometry;
    }
    geometry.frame =
        CropGeometry::constrainedCrop(geometry.frame, geometry.angle, geometry.rotatedWidth, geometry.rotatedHeight);
    const brisane::Size box =
        CropGeometry::straightenedBoxSize(geometry.rotatedWidth, geometry.rotatedHeight, geometry.angle);
    geometry.boxWidth = box.width;
    geometry.boxHeight = box.height;
    return geometry;
}

void WorkspaceModel::fitCropToRatio(const DisplayGeometry& geometry, double ratio)
{
    const Rect fitted = CropGeometry::constrainedCrop(largestOfRatioInFrame(geometry, ratio), geometry.angle,
                                                      geometry.rotatedWidth, geometry.rotatedHeight);
    commitCrop(CropGeometry::sourceRect(fitted, geometry.rotation, geometry.mirrored), geometry.angle);
}

// Choosing an aspect: the setter has stored it; while the crop tool is open the crop is fitted
// to its ratio, also when the same aspect is chosen again. `free` leaves the crop as it is.
void WorkspaceModel::cropAspectDidSet(const CropAspect&, bool)
{
    const std::optional<DisplayGeometry> geometry = cropToolGeometry();
    if (!geometry)
        return;
    std::optional<double> ratio = fixedCropRatio(state_->cropAspect);
    if (state_->cropAspect == CropAspect::original) {
        if (!(geometry->rotatedWidth > 0) || !(geometry->rotatedHeight > 0))
            return;
        ratio = geometry->rotatedWidth / geometry->rotatedHeight;
    }
    if (ratio)
        fitCropToRatio(*geometry, *ratio);
}

void WorkspaceModel::swapCropOrientation()
{
    const std::optional<CropAspect> swapped = swappedOrientation(state_->cropAspect);
    if (!swapped)
        return;
    if (*swapped != state_->cropAspect) {
        setCropAspect(*swapped);
        return;
    }
    // `original`: the image's ratio in the orientation the current frame does not have.
    const std::optional<DisplayGeometry> geometry = cropToolGeometry();
    if (!geometry || !(geometry->rotatedWidth > 0) || !(geometry->rotatedHeight > 0))
        return;
    const double imageRatio = geometry->rotatedWidth / geometry->rotatedHeight;
    const double landscape = std::max(imageRatio, 1 / imageRatio);
    const double portrait = std::min(imageRatio, 1 / imageRatio);
    const bool frameIsTall =
        geometry->boxHeight * geometry->frame.height > geometry->boxWidth * geometry->frame.width;
    fitCropToRatio(*geometry, frameIsTall ? landscape : portrait);
}

void WorkspaceModel::commitCrop(const std::optional<Rect>& sourceCrop, double straightenDegrees)
{
    // 1. A value that is not a number would read as 0 and no crop in the helpers below, and
    // so throw the user's angle and crop away: it changes nothing instead.
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active || !std::isfinite(straightenDegrees) || (sourceCrop && !isFinite(*sourceCrop)))
        return;
    const brisane::Uuid frame = active->id();

    // 2 and 3.
    const double angle = CropGeometry::clampedStraightenDegrees(straightenDegrees);
    const std::optional<brisane::CGRectCodable> crop = storedForm(sourceCrop);
    if (angle == active->recipe.straightenDegrees && active->recipe.cropRect == crop)
        return;

    // 4 and 5.
    if (!checkNotAwaitingFilmBase({frame}))
        return;
    commitCoalescedEdit(frame);

    // 6 to 9.
    const std::size_t at = *jobIndex(frame);
    modifyJobs([&](FrameList& jobs) { jobs[at].recipe.straightenDegrees = angle; });
    modifyJobs([&](FrameList& jobs) { jobs[at].recipe.cropRect = crop; });
    clearDensityEndpointArea(frame);
    markJobAdjusted(at);
    refreshDisplayThumbnail(frame);

    // 10 and 11. While the crop tool is open it shows the whole frame: nothing to render.
    if (state_->activeTool != Tool::crop) {
        requestRender(true);
        invalidateActiveDisplayTransform();
    }
    scheduleWorkspaceSave();
}

}  // namespace quessel
