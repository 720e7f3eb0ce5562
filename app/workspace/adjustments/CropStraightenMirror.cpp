// Mirror: flips whole frames left to right, one undo step however many frames flip. Crop, heal
// spots and masks are kept in source orientation, so they stay on the same part of the picture;
// the quarter turn and the straighten angle change with the flip so that the picture is the
// mirror image of what it was.

#include "Brisane/model/CropGeometry.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::toggleMirror(const FrameIDSet& frames)
{
    // 1 and 2.
    if (!checkNotAwaitingFilmBase(frames))
        return;
    setLastRecipeEditDate(std::nullopt);  // a discrete edit: the next drag opens its own step
    commitEdit(FrameIDList(frames.begin(), frames.end()));

    // 3. In queue order.
    bool mirroredActiveFrame = false;
    for (std::size_t at = 0; at < state_->jobs.size(); ++at) {
        const brisane::Uuid frame = state_->jobs[at].id();
        if (!frames.contains(frame))
            continue;
        modifyJobs([at](FrameList& jobs) {
            brisane::NegativeConversionRecipe& recipe = jobs[at].recipe;
            const brisane::CropGeometry::Orientation flipped =
                brisane::CropGeometry::togglingMirror(recipe.rotationDegrees, recipe.mirrored, recipe.straightenDegrees);
            recipe.rotationDegrees = flipped.degrees;
            recipe.mirrored = flipped.mirrored;
            recipe.straightenDegrees = flipped.straightenDegrees;
        });
        markJobAdjusted(at);
        refreshDisplayThumbnail(frame);
        refreshPositiveThumbnail(frame, brisane::Image());
        mirroredActiveFrame = mirroredActiveFrame || state_->activeJobID == frame;
    }

    // 4.
    if (mirroredActiveFrame)
        requestRender(false);
    scheduleWorkspaceSave();
}

}  // namespace quessel
