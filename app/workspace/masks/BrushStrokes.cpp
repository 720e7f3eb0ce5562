// Recording a finished brush stroke: its points mapped from the displayed frame to the source
// image, its radius turned into a fraction of the source's width, Paint or Erase, one undo step
// per stroke, and the painted-mask recomposition started before the recipe is written. The
// recipe is written in place: a stroke invalidates none of the frame's derived state.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

namespace {

constexpr double minimumIntensity = 0.005;
constexpr double smallestRadius = 0.0005;
constexpr double largestRadius = 0.5;
constexpr const char* nothingToEraseNotice = "Erase is selected. Switch to Paint to paint strokes first.";

bool isFinite(brisane::Point point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// The points in normalised source coordinates, each clamped into the image; none when a point
// is not a finite number (such a stroke would make every later save fail).
std::optional<std::vector<brisane::MaskBrushPoint>> sourcePoints(const std::vector<brisane::Point>& points,
                                                                 const WorkspaceModel::DisplayGeometry& geometry)
{
    std::vector<brisane::MaskBrushPoint> mapped;
    mapped.reserve(points.size());
    for (const brisane::Point& point : points) {
        if (!isFinite(point))
            return std::nullopt;
        const brisane::Point source = geometry.sourcePoint(point);
        if (!isFinite(source))
            return std::nullopt;
        mapped.push_back({std::clamp(source.x, 0.0, 1.0), std::clamp(source.y, 0.0, 1.0)});
    }
    return mapped;
}

// The radius as a fraction of the source's width in its stored orientation.
double sourceRadius(double radius, const WorkspaceModel::DisplayGeometry& geometry)
{
    const bool quarterTurn = geometry.rotation == 90 || geometry.rotation == 270;
    const double sourceWidth = quarterTurn ? geometry.rotatedHeight : geometry.rotatedWidth;
    const double shown = radius * geometry.frame.width;
    const double fraction = sourceWidth > 0 ? shown * geometry.boxWidth / sourceWidth : shown;
    return std::clamp(fraction, smallestRadius, largestRadius);
}

// Erase on a layer's first component needs a paint stroke to take away from.
bool holdsPaint(const brisane::MaskComponent& component)
{
    return std::ranges::any_of(component.brushStrokes, [](const brisane::MaskBrushStroke& stroke) {
        return !stroke.erase && !stroke.points.empty() && stroke.intensity > 0;
    });
}

}  // namespace

void WorkspaceModel::paintBrushStroke(const std::vector<brisane::Point>& points, double radius)
{
    const double intensity = state_->maskBrushIntensity;
    const double feather = state_->maskBrushFeather;
    if (!std::isfinite(intensity) || !std::isfinite(feather) || !std::isfinite(radius) || intensity < minimumIntensity)
        return;
    const std::optional<BrushTarget> target = activeBrushTarget();
    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    const std::optional<std::size_t> index = frame ? jobIndex(*frame) : std::nullopt;
    if (!target || !index)
        return;
    const brisane::NegativeConversionRecipe& current = state_->jobs[*index].recipe;
    const auto foundLayer = std::ranges::find(current.maskLayers, target->layerID, &brisane::MaskLayer::id);
    if (foundLayer == current.maskLayers.end())
        return;
    const auto found = std::ranges::find(foundLayer->components, target->componentID, &brisane::MaskComponent::id);
    if (found == foundLayer->components.end())
        return;
    const auto layerAt = static_cast<std::size_t>(foundLayer - current.maskLayers.begin());
    const auto componentAt = static_cast<std::size_t>(found - foundLayer->components.begin());
    const std::optional<DisplayGeometry> geometry = activeDisplayGeometry();
    if (!geometry)
        return;
    std::optional<std::vector<brisane::MaskBrushPoint>> mapped = sourcePoints(points, *geometry);
    if (!mapped || mapped->empty())
        return;
    const double strokeRadius = sourceRadius(radius, *geometry);
    if (!std::isfinite(strokeRadius))
        return;

    const bool erase = componentAt == 0 && found->mode == brisane::MaskCombineMode::subtract;
    if (erase && !holdsPaint(*found)) {
        postMaskBrushNotice(nothingToEraseNotice);
        return;
    }
    brisane::MaskBrushStroke stroke;
    stroke.points = std::move(*mapped);
    stroke.radius = strokeRadius;
    stroke.feather = std::clamp(feather, 0.0, 1.0);
    stroke.intensity = std::clamp(intensity, 0.0, 1.0);
    stroke.erase = erase;
    brisane::NegativeConversionRecipe painted = current;
    painted.maskLayers[layerAt].components[componentAt].brushStrokes.push_back(std::move(stroke));

    if (!checkNotAwaitingFilmBase({*frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({*frame});
    const bool imageAffected = !maskEditLeavesImageUnchanged(state_->jobs[*index].recipe, painted);
    const bool overlayAffected = state_->maskOverlayVisible && state_->activeTool == Tool::mask &&
                                 state_->selectedMaskLayerID == target->layerID;
    startBrushRecomposition(*frame, painted, overlayAffected, imageAffected);
    modifyJobs([&](FrameList& jobs) { jobs[*index].recipe = std::move(painted); });
    markJobAdjusted(*index);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
