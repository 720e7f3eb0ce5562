// The detail loupe's session: the baseline taken when the detail tool opens on a frame, OK (the
// settings stay), and every other way out, which gives the frame back the denoise values it had
// (one undoable edit, none when nothing changed) and, when nothing else in its recipe changed,
// the preview state it had.

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

void WorkspaceModel::captureLoupeSessionBaseline()
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active) {
        setLoupeSessionBaseline(std::nullopt);
        return;
    }
    LoupeSessionBaseline baseline;
    baseline.jobID = active->id();
    baseline.amount = active->recipe.denoiseAmount;
    baseline.chromaOnly = active->recipe.denoiseChromaOnly;
    baseline.modelVersion = active->recipe.denoiseModelVersion;
    baseline.previewState = active->previewState;
    baseline.recipe = active->recipe;
    setLoupeSessionBaseline(std::move(baseline));
}

void WorkspaceModel::endLoupeSession()
{
    setLoupeSessionBaseline(std::nullopt);
    setActiveTool(std::nullopt);
}

void WorkspaceModel::discardLoupeSession()
{
    if (!state_->loupeSessionBaseline)
        return;
    const LoupeSessionBaseline baseline = *state_->loupeSessionBaseline;
    setLoupeSessionBaseline(std::nullopt);
    std::optional<std::size_t> index = jobIndex(baseline.jobID);
    if (!index)
        return;
    const brisane::NegativeConversionRecipe& recipe = state_->jobs[*index].recipe;
    if (recipe.denoiseAmount != baseline.amount || recipe.denoiseChromaOnly != baseline.chromaOnly
        || recipe.denoiseModelVersion != baseline.modelVersion)
        restoreLoupeBaselineDenoise(*index, baseline);

    // The preview state comes back only when the recipe is the session's start again.
    index = jobIndex(baseline.jobID);
    if (!index)
        return;
    const brisane::NegativeConversionJob& frame = state_->jobs[*index];
    if (!frame.previewState.is<brisane::ConversionPreviewState::Adjusted>()
        || makePipelineRecipe(frame.recipe) != makePipelineRecipe(baseline.recipe))
        return;
    std::optional<brisane::ConversionPreviewState> restored;
    const brisane::ConversionPreviewState& before = baseline.previewState;
    if (before.is<brisane::ConversionPreviewState::Untouched>() || before.is<brisane::ConversionPreviewState::Converting>())
        restored = state_->renderedPreviews.contains(baseline.jobID) ? brisane::ConversionPreviewState::converted()
                                                                     : brisane::ConversionPreviewState::converting();
    else if (before.is<brisane::ConversionPreviewState::Converted>())
        restored = brisane::ConversionPreviewState::converted();
    if (!restored)
        return;  // adjusted or failed before: nothing to give back
    modifyJobs([&](FrameList& jobs) { jobs[*index].previewState = *restored; });
    scheduleWorkspaceSave();
}

void WorkspaceModel::restoreLoupeBaselineDenoise(std::size_t index, const LoupeSessionBaseline& baseline)
{
    const brisane::Uuid frame = state_->jobs[index].id();
    if (!state_->filmBaseApplyPendingIDs.contains(frame) && checkNotAwaitingFilmBase(FrameIDSet{frame}))
        commitCoalescedEdit(frame);
    modifyJobs([&](FrameList& jobs) {
        brisane::NegativeConversionRecipe& recipe = jobs[index].recipe;
        recipe.denoiseAmount = baseline.amount;
        recipe.denoiseChromaOnly = baseline.chromaOnly;
        recipe.denoiseModelVersion = baseline.modelVersion;
    });
    scheduleWorkspaceSave();
}

}  // namespace quessel
