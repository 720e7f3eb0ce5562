// The shared mask editing state: the reactions of its properties and the ending of the mask
// tools. The endings are not built yet: each notes its call.

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::maskMapVisibleDidSet(const bool&, bool)
{
    if (state_->maskMapVisible && !state_->maskOverlayVisible)
        setMaskOverlayVisible(true);  // the map is drawn by the overlay; turning it off leaves the overlay
}

void WorkspaceModel::pendingLinearPlacementDidSet(const std::optional<LinearPlacement>& previous, bool)
{
    if (previous && !state_->pendingLinearPlacement)
        resumeRenderAtQuietPoint();
}

void WorkspaceModel::rangeMaskSliderGestureDidSet(const std::optional<RangeMaskSliderGestureState>& previous, bool)
{
    if (previous && !state_->rangeMaskSliderGesture)
        resumeRenderAtQuietPoint();
}

void WorkspaceModel::endBrushTool()
{
    noteNotYetBuilt("endBrushTool()");
}

void WorkspaceModel::endRangeMaskSession()
{
    noteNotYetBuilt("endRangeMaskSession()");
}

void WorkspaceModel::endRangeMaskSessionUnlessLayer(const std::optional<brisane::Uuid>&)
{
    noteNotYetBuilt("endRangeMaskSessionUnlessLayer()");
}

void WorkspaceModel::endSemanticMaskSession()
{
    noteNotYetBuilt("endSemanticMaskSession()");
}

void WorkspaceModel::endMaskEditingTools()
{
    noteNotYetBuilt("endMaskEditingTools()");
}

}  // namespace quessel
