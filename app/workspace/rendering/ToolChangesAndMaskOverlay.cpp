// Tool changes and the mask overlay. Choosing an on-image tool changes what the preview shows:
// the film-base tool samples the negative, the white-balance tool works on the positive, the crop
// and film-base tools need the whole uncropped frame, the heal brush and the loupe stop the
// background denoise and sharpen work, the mask tool shows the selected layer's overlay. The
// overlay render is generation-counted: a run started under an older token publishes nothing.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

bool showsWholeFrame(const std::optional<WorkspaceModel::Tool>& tool)
{
    return tool == WorkspaceModel::Tool::crop || tool == WorkspaceModel::Tool::filmBase;
}

}  // namespace

void WorkspaceModel::activeToolDidChange(const std::optional<Tool>& previousTool)
{
    const std::optional<Tool> newTool = state_->activeTool;
    if (newTool == previousTool)
        return;
    setFilmBaseNameFieldFocused(false);
    setDensityInsetDragActive(false);  // its reaction renders and drops the display transform
    if (state_->interactiveSliderStreamCount != 0)
        setInteractiveSliderStreamCount(0);
    resumeRenderAtQuietPoint();
    if (newTool == Tool::crop) {
        setZoomMode(ZoomMode::fit);
        setShowsAnalysisBoundary(false);
    }
    if (previousTool == Tool::crop)
        updateAnalysisBoundary();
    if (newTool == Tool::detail)
        setZoomMode(ZoomMode::fit);
    if (newTool == Tool::filmBase) {
        setZoomMode(ZoomMode::fit);
        setPreviewMode(PreviewMode::negative);
        setFilmBaseSampleMessage(std::nullopt);
    }
    if (previousTool == Tool::filmBase && state_->previewMode == PreviewMode::negative)
        setPreviewMode(PreviewMode::positive);  // a split view stays split
    if (newTool == Tool::whiteBalance) {
        setZoomMode(ZoomMode::fit);
        setPreviewMode(PreviewMode::positive);
        setWhiteBalanceMessage(std::nullopt);
        setWhiteBalanceMessageIsError(false);
    }
    if (showsWholeFrame(previousTool) || showsWholeFrame(newTool)) {
        requestRender(false);  // the pass renders the uncropped frame under these tools
        invalidateActiveDisplayTransform();
    }
    if (newTool == Tool::detail) {
        captureLoupeSessionBaseline();
        cancelPreviewDenoiseAndSharpen();
        restartLoupeRender();
    }
    if (newTool == Tool::brush) {
        clearDenoiseFailureKeys();
        cancelPreviewDenoiseAndSharpen();
    }
    if (previousTool == Tool::brush) {
        clearDenoiseFailureKeys();
        cancelHealDonorProposalRequest();
        requestRender(false);
    }
    if (previousTool == Tool::detail) {
        discardLoupeSession();
        if (state_->loupeRenderTask)
            state_->loupeRenderTask->cancel();
        setDenoiseFullWalkFailure(std::nullopt);
        setSharpenFullFailure(std::nullopt);
        requestRender(false);
    }
    if (newTool == Tool::mask) {
        setZoomMode(ZoomMode::fit);
        const std::optional<brisane::Uuid> selectedBefore = state_->selectedMaskLayerID;
        validateSelectedMaskLayer();
        // A new selection has refreshed the overlay already; a second refresh would render it twice.
        const bool overlayRefreshed = state_->selectedMaskLayerID != selectedBefore;
        setMaskMapVisible(false);
        if (!state_->maskOverlayVisible)
            setMaskOverlayVisible(true);  // its reaction refreshes the overlay
        else if (!overlayRefreshed)
            refreshMaskOverlay();
    }
    if (previousTool == Tool::mask) {
        endMaskEditingTools();
        cancelMaskOverlay();
        setMaskOverlayImage(brisane::Image());
    }
    if (previousTool == Tool::whiteBalance) {
        setWhiteBalanceTarget(std::nullopt);
        setWhiteBalanceMarkerSourcePoint(std::nullopt);
        setWhiteBalanceMessage(std::nullopt);
        setWhiteBalanceMessageIsError(false);
    }
}

void WorkspaceModel::clearDenoiseFailureKeys()
{
    setDenoiseProxyLocalFailure(std::nullopt);
    setDenoiseFullLocalFailure(std::nullopt);
    setDenoiseFullWalkFailure(std::nullopt);
    // The failed sharpen key goes with them, so a tool change lets a failed sharpen run again.
    setSharpenFullFailure(std::nullopt);
}

void WorkspaceModel::updateAnalysisBoundary()
{
    const std::optional<brisane::Uuid>& active = state_->activeJobID;
    setShowsAnalysisBoundary(state_->activeTool != Tool::crop && active
                             && state_->densityEndpointAreaJobIDs.contains(*active));
}

void WorkspaceModel::invalidateActiveDisplayTransform()
{
    const std::optional<brisane::Uuid> active = state_->activeJobID;
    if (!active)
        return;
    modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms.erase(*active); });
    refreshDisplayThumbnail(*active);
}

void WorkspaceModel::validateSelectedMaskLayer()
{
    const brisane::NegativeConversionJob* active = activeJob();
    const std::vector<brisane::MaskLayer> noLayers;
    const std::vector<brisane::MaskLayer>& layers = active ? active->recipe.maskLayers : noLayers;
    const std::optional<brisane::Uuid>& selected = state_->selectedMaskLayerID;
    if (selected && std::ranges::any_of(layers, [&](const brisane::MaskLayer& layer) { return layer.id == *selected; }))
        return;
    setSelectedMaskLayerID(layers.empty() ? std::nullopt : std::optional<brisane::Uuid>(layers.front().id));
}

void WorkspaceModel::cancelMaskOverlay()
{
    modifyMaskOverlayRunToken([](int& token) { ++token; });
    if (state_->maskOverlayTask)
        state_->maskOverlayTask->cancel();
    setMaskOverlayTask(std::nullopt);
    setMaskOverlayFollowUpQueued(false);
}

void WorkspaceModel::refreshMaskOverlay()
{
    if (state_->isSettlingForTermination)
        return;
    dropStaleBrushRecomposition();
    const std::optional<brisane::Uuid> active = state_->activeJobID;
    if (!state_->maskOverlayVisible) {
        const std::optional<brisane::Uuid> token =
            active ? currentBrushRecompositionToken(*active) : std::optional<brisane::Uuid>();
        cancelMaskOverlay();
        setMaskOverlayImage(brisane::Image());
        brushRecompositionOverlayFinished(token, true);
        return;
    }
    if (state_->activeTool == Tool::mask && active && state_->selectedMaskLayerID
        && state_->sourcePreviews.contains(*active)) {
        if (state_->maskOverlayTask && !state_->maskOverlayTask->isDone()) {
            setMaskOverlayFollowUpQueued(true);  // the running render starts one more when it ends
            return;
        }
        renderMaskOverlay();
        return;
    }
    cancelMaskOverlay();
    setMaskOverlayImage(brisane::Image());
    clearBrushRecomposition();
}

}  // namespace quessel
