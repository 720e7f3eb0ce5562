/*
 * Looks the active job's ID up in the model's pending set; with no active job the answer is false.
 */
#include "app/inspector/AwaitingFilmBase.h"

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

bool activeFrameAwaitsFilmBase(const WorkspaceModel& model)
{
    const std::optional<brisane::Uuid>& active = model.activeJobID();
    return active && model.filmBaseApplyPendingIDs().contains(*active);
}

}  // namespace quessel
