// A tone starting point applied to the active frame from the tone section's menu: the preset's
// tone block as one undo step of its own, never merged with a slider edit just before it. A
// preset changes neither the source nor the analysis inputs, so nothing is invalidated.

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"

namespace quessel {

void WorkspaceModel::applyToneStartingPoint(QSToneStartingPoint point)
{
    // 1 and 2.
    if (point == QSToneStartingPoint::custom || !state_->activeJobID)
        return;
    const brisane::Uuid frame = *state_->activeJobID;
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        return;
    const std::size_t at = *index;

    // 3. The preset already in place changes nothing.
    brisane::NegativeConversionRecipe applied = recipeApplyingToneStartingPoint(state_->jobs[at].recipe, point);
    if (applied == state_->jobs[at].recipe)
        return;

    // 4 and 5.
    if (!checkNotAwaitingFilmBase({frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({frame});

    // 6 and 7.
    modifyJobs([&](FrameList& jobs) { jobs[at].recipe = std::move(applied); });
    markJobAdjusted(at);
    requestRender(false);
    restartLoupeRender();
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
