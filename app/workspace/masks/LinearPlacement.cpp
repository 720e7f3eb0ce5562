// The linear-gradient placement: a gradient just added waits for a press and a drag on the
// image. The press puts both ends on its point; the release, a little way off, sets the end and
// completes the placement. A placement whose layer or component has gone is dropped when asked
// for, so nothing acts on a stale one; clearing it lets held renders resume.

#include <algorithm>
#include <cmath>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

// A release this close to the press is no drag yet: the placement keeps waiting.
constexpr double shortestPlacementDrag = 0.004;

}  // namespace

std::optional<WorkspaceModel::LinearPlacement> WorkspaceModel::validPendingLinearPlacement()
{
    const std::optional<LinearPlacement>& placement = state_->pendingLinearPlacement;
    if (!placement)
        return std::nullopt;
    if (const brisane::NegativeConversionJob* active = activeJob()) {
        const auto& layers = active->recipe.maskLayers;
        const auto layer = std::ranges::find(layers, placement->layerID, &brisane::MaskLayer::id);
        if (layer != layers.end()
            && std::ranges::find(layer->components, placement->componentID, &brisane::MaskComponent::id)
                   != layer->components.end())
            return placement;
    }
    setPendingLinearPlacement(std::nullopt);  // its reaction resumes renders
    return std::nullopt;
}

void WorkspaceModel::startLinearGradientPlacement(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    std::optional<LinearPlacement> placement = validPendingLinearPlacement();
    if (!placement || placement->firstSourcePoint)
        return;  // a second press does not restart the placement
    if (state_->activeJobID && !checkNotAwaitingFilmBase({*state_->activeJobID}))
        return;  // stays pending without a first point, so the next press can try again
    placement->firstSourcePoint = brisane::Point{x, y};
    setPendingLinearPlacement(placement);
    (void)placeLinearGradientHandles(placement->layerID, placement->componentID, x, y);  // pending whatever it answers
}

void WorkspaceModel::finishLinearGradientPlacement(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const std::optional<LinearPlacement> placement = validPendingLinearPlacement();
    if (!placement || !placement->firstSourcePoint)
        return;
    const brisane::Point& first = *placement->firstSourcePoint;
    if (std::hypot(x - first.x, y - first.y) <= shortestPlacementDrag)
        return;
    if (setLinearGradientEnd(placement->layerID, placement->componentID, x, y))
        setPendingLinearPlacement(std::nullopt);  // completed: renders resume
}

}  // namespace quessel
