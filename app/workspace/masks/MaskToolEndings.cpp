// The shared mask editing state: the reactions of its properties and the ending of the mask
// tools. Only one mask tool works at a time (the brush, a linear placement, a range-mask
// session, a people or object session); starting one ends the others through these. An ending
// with nothing to end assigns nothing that would be announced.

#include "app/platform/Task.h"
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

namespace {

void cancelAndForget(const WorkspaceModel::OptionalTask& task, const std::function<void()>& forget)
{
    if (!task)
        return;
    task->cancel();
    forget();
}

}  // namespace

void WorkspaceModel::endBrushTool()
{
    clearBrushRecomposition();
    if (state_->activeMaskCanvasTool)
        setActiveMaskCanvasTool(std::nullopt);
    setActiveBrushComponentID(std::nullopt);
    cancelAndForget(state_->maskBrushNoticeTask, [this] { setMaskBrushNoticeTask(std::nullopt); });
    setMaskBrushNotice(std::nullopt);
    setMaskBrushNoticeToken(std::nullopt);
}

void WorkspaceModel::endRangeMaskSession()
{
    if (!state_->rangeMaskEditing && !state_->rangeMaskMarkerSourcePoint && !state_->rangeMaskMessage)
        return;
    if (state_->rangeMaskEditing && state_->rangeMaskEditing->createsLayer)
        setMaskOverlayVisible(true);  // hidden while the first sample was to create the layer
    setRangeMaskEditing(std::nullopt);
    setRangeMaskMarkerSourcePoint(std::nullopt);
    setRangeMaskMovingContributionID(std::nullopt);
    setRangeMaskMessage(std::nullopt);
    setRangeMaskMessageIsError(false);
    setRangeMaskSamplingGeneration(std::nullopt);  // a sample still being measured writes nothing
    if (state_->rangeMaskSliderGesture)
        setRangeMaskSliderGesture(std::nullopt);  // its reaction resumes renders at their quiet point
    setLastRecipeEditDate(std::nullopt);
    refreshMaskOverlay();
}

void WorkspaceModel::endRangeMaskSessionUnlessLayer(const std::optional<brisane::Uuid>& layer)
{
    if (state_->rangeMaskEditing && state_->rangeMaskEditing->layerID != layer)
        endRangeMaskSession();
}

void WorkspaceModel::endSemanticMaskSession()
{
    cancelAndForget(state_->semanticAnalysisTask, [this] { setSemanticAnalysisTask(std::nullopt); });
    cancelAndForget(state_->personRegionAnalysisTask, [this] { setPersonRegionAnalysisTask(std::nullopt); });
    cancelMaskOverlay();
    if (!state_->maskOverlayImage.isNull())
        setMaskOverlayImage(brisane::Image());
    setPersonRegionPreparationRunning(false);
    setSemanticAnalysisRunning(false);
    const std::optional<SemanticMaskEditingSession> ended = std::move(state_->semanticMaskEditing);
    if (ended)
        setSemanticMaskEditing(std::nullopt);
    // A cancelled creation gives the selection back; a layer chosen meanwhile stays.
    if (ended && std::holds_alternative<SemanticMaskEditIntent::CreateLayer>(ended->intent.value)
        && state_->activeJobID == ended->jobID && !state_->selectedMaskLayerID)
        setSelectedMaskLayerID(ended->priorSelectedLayerID);
    refreshMaskOverlay();
}

void WorkspaceModel::endMaskEditingTools()
{
    endBrushTool();  // the same first four steps
    setPendingLinearPlacement(std::nullopt);
    endRangeMaskSession();
    if (state_->semanticMaskEditing)
        endSemanticMaskSession();
}

}  // namespace quessel
