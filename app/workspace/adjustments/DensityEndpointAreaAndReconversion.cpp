// The Show density endpoint area switch and the Reconvert button. The area is remembered per
// frame, so that it follows the active frame (updateAnalysisBoundary shows it again for a frame
// in the set); a reconversion forgets the recipe's record of its last analysis and the cached
// analysis, so that the next render analyses the frame again, keeping every edit.

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::setDensityEndpointAreaShown(bool shown)
{
    // 1.
    if (const std::optional<brisane::Uuid> active = state_->activeJobID) {
        modifyDensityEndpointAreaJobIDs([&](FrameIDSet& frames) {
            if (shown)
                frames.insert(*active);
            else
                frames.erase(*active);
        });
    }
    // 2. The switch's reaction runs even when the boundary already stood as asked (the crop
    //    tool closes, the preview renders again).
    const bool previous = state_->showsAnalysisBoundary;
    setShowsAnalysisBoundary(shown);
    if (previous == shown)
        reactToAnalysisBoundary();
}

void WorkspaceModel::reconvertFrame(const brisane::Uuid& frame)
{
    // 1 and 2.
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index || !checkNotAwaitingFilmBase({frame}))
        return;

    // 3. One change of jobs; every edit stays.
    const std::size_t at = *index;
    modifyJobs([at](FrameList& jobs) {
        brisane::NegativeConversionRecipe& recipe = jobs[at].recipe;
        recipe.qsResolvedInputSource.reset();
        recipe.qsAnalysisVersion.reset();
        recipe.qsFilmTypeDetection.reset();
    });

    // 4. The decoded source stays.
    invalidateDerivedState(frame, false);

    // 5. Whatever the state was, a failure included.
    if (const std::optional<std::size_t> now = jobIndex(frame))
        modifyJobs([now](FrameList& jobs) { jobs[*now].previewState = brisane::ConversionPreviewState::adjusted(); });

    // 6 and 7. No undo step and no edit time: the recipe's edits are unchanged.
    if (state_->activeJobID == frame)
        requestRender(false);
    refreshPositiveThumbnail(frame, brisane::Image());
    scheduleWorkspaceSave();
}

}  // namespace quessel
