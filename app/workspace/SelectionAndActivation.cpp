// The selection and the active frame. The queue list, adding and removing frames, undo and
// redo and the restore all set the selection through selectFrames; it chooses the active
// frame from how the selection changed and, only when the active frame really changes, ends
// the previous frame's sessions and prepares the canvas for the new one.

#include <algorithm>

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::selectFrames(const FrameIDSet& ids)
{
    FrameIDSet newlySelected;
    std::set_difference(ids.begin(), ids.end(), state_->selectedJobIDs.begin(), state_->selectedJobIDs.end(),
                        std::inserter(newlySelected, newlySelected.end()));
    setSelectedJobIDs(ids);
    const std::optional<brisane::Uuid> candidate = activationCandidate(ids, newlySelected);
    if (candidate == state_->activeJobID)
        return;  // only the selection changed: no session ends, nothing renders or saves
    activateFrame(candidate);
}

std::optional<brisane::Uuid> WorkspaceModel::activationCandidate(const FrameIDSet& ids,
                                                                 const FrameIDSet& newlySelected) const
{
    const FrameList& jobs = state_->jobs;
    if (!newlySelected.empty()) {
        // The newly selected frame lowest in the queue, whatever order they were picked in.
        auto lowest = std::find_if(jobs.rbegin(), jobs.rend(), [&](const brisane::NegativeConversionJob& job) {
            return newlySelected.contains(job.id());
        });
        return lowest == jobs.rend() ? std::nullopt : std::optional(lowest->id());
    }
    if (state_->activeJobID && ids.contains(*state_->activeJobID))
        return state_->activeJobID;
    auto first = std::find_if(jobs.begin(), jobs.end(),
                              [&](const brisane::NegativeConversionJob& job) { return ids.contains(job.id()); });
    return first == jobs.end() ? std::nullopt : std::optional(first->id());
}

bool WorkspaceModel::whiteBalancePickSurvivesSwitchTo(const std::optional<brisane::Uuid>& candidate) const
{
    if (state_->activeTool != Tool::whiteBalance || !state_->whiteBalanceTarget
        || !state_->whiteBalanceTarget->maskLayerID)
        return true;  // a pick for the whole frame works on any frame
    const brisane::NegativeConversionJob* next = candidate ? job(*candidate) : nullptr;
    if (!next)
        return false;
    const brisane::Uuid layer = *state_->whiteBalanceTarget->maskLayerID;
    return std::any_of(next->recipe.maskLayers.begin(), next->recipe.maskLayers.end(),
                       [&](const brisane::MaskLayer& candidateLayer) { return candidateLayer.id == layer; });
}

void WorkspaceModel::activateFrame(const std::optional<brisane::Uuid>& candidate)
{
    // 1. The property's own reaction cancels the donor proposal and renews the clipped notice.
    setActiveJobID(candidate);
    // 2 to 5. Sessions that belonged to the previous frame end.
    endBrushTool();
    const auto& range = state_->rangeMaskEditing;
    const bool rangeSessionIsForCandidate = range && candidate && range->jobID == *candidate;
    if (!rangeSessionIsForCandidate && (range || candidate))
        endRangeMaskSession();  // also clears the marker and message when no session runs
    setPendingLinearPlacement(std::nullopt);
    const auto& semantic = state_->semanticMaskEditing;
    if (semantic && (!candidate || semantic->jobID != *candidate))
        endSemanticMaskSession();
    // 6. A white-balance pick aimed at a mask layer needs that layer in the new frame.
    if (!whiteBalancePickSurvivesSwitchTo(candidate))
        setActiveTool(std::nullopt);
    // 7. Gestures and edit coalescing start afresh.
    setToneCurveGraphGesture(std::nullopt);
    setLastRecipeEditDate(std::nullopt);
    // 8.
    resumeRenderAtQuietPoint();
    updateAnalysisBoundary();
    // 9.
    setFilmBaseSampleMessage(std::nullopt);
    setFilmBaseSampleMessageIsError(false);
    // 10. The new frame shows as a positive, unless the film base is being picked on the negative.
    if (state_->activeTool != Tool::filmBase && state_->previewMode == PreviewMode::negative)
        setPreviewMode(PreviewMode::positive);
    // 11. The overlay is rebuilt for the new frame: by showing it, or directly when it shows.
    if (state_->activeTool == Tool::mask) {
        validateSelectedMaskLayer();
        if (state_->maskOverlayVisible)
            refreshMaskOverlay();
        else
            setMaskOverlayVisible(true);  // its reaction refreshes the overlay
    }
    // 12. The histogram belongs to the frame that was active: it goes with it, and the new
    //     frame's comes with its render.
    if (state_->histogramTask)
        state_->histogramTask->cancel();
    setHistogram(std::nullopt);
    if (candidate)
        requestRender(false);
    // 13.
    if (state_->activeTool == Tool::detail) {
        captureLoupeSessionBaseline();
        restartLoupeRender();
    }
    // 14. The workspace file records the active frame.
    scheduleWorkspaceSave();
}

WorkspaceModel::FrameIDSet WorkspaceModel::targetFrameIDs() const
{
    if (!state_->selectedJobIDs.empty())
        return state_->selectedJobIDs;
    if (state_->activeJobID)
        return {*state_->activeJobID};
    return {};
}

}  // namespace quessel
