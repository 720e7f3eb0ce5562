// Rotate Left and Rotate Right: a quarter turn of whole frames, one undo step however many
// frames turn. Rotation is applied when rendering, so nothing derived is dropped; the queue's
// turned thumbnail and positive follow, and the active frame renders again.

#include <cstdint>

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

// A stored turn may be any 64-bit value (a workspace file, a pasted recipe): it is brought into
// 0…359 before the step is added, so the sum cannot overflow.
std::int64_t turnedBy(std::int64_t rotationDegrees, std::int64_t step)
{
    std::int64_t reduced = rotationDegrees % 360;
    if (reduced < 0)
        reduced += 360;
    return (reduced + step) % 360;
}

}  // namespace

void WorkspaceModel::rotateFrames(const FrameIDSet& frames, bool right)
{
    // 1 and 2.
    if (!checkNotAwaitingFilmBase(frames))
        return;
    setLastRecipeEditDate(std::nullopt);  // a discrete edit: the next drag opens its own step
    commitEdit(FrameIDList(frames.begin(), frames.end()));

    // 3 and 4. Left is a quarter turn counter-clockwise of the stored angle.
    const std::int64_t step = right ? 270 : 90;
    bool rotatedActiveFrame = false;
    for (std::size_t at = 0; at < state_->jobs.size(); ++at) {
        const brisane::Uuid frame = state_->jobs[at].id();
        if (!frames.contains(frame))
            continue;
        modifyJobs([&](FrameList& jobs) {
            jobs[at].recipe.rotationDegrees = turnedBy(jobs[at].recipe.rotationDegrees, step);
        });
        markJobAdjusted(at);
        refreshDisplayThumbnail(frame);
        refreshPositiveThumbnail(frame, brisane::Image());
        rotatedActiveFrame = rotatedActiveFrame || state_->activeJobID == frame;
    }

    // 5 and 6.
    if (rotatedActiveFrame)
        requestRender(false);
    scheduleWorkspaceSave();
}

void WorkspaceModel::rotateTargetFrames(bool right)
{
    rotateFrames(targetFrameIDs(), right);
}

}  // namespace quessel
