// "Clear" in the heal tool: every repair of the active frame goes as one undo step, and strokes
// still under way for it are dropped when they reach their commit.

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/adjustments/HealStrokes.h"

namespace quessel {

void clearHealSpots(WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active || active->recipe.spots.empty())
        return;
    const brisane::Uuid frame = active->id();
    if (!model.checkNotAwaitingFilmBase({frame}))
        return;
    model.commitEdit({frame});
    const std::size_t index = *model.jobIndex(frame);
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index].recipe.spots.clear(); });
    model.bumpHealSpotGeneration(frame);
    model.requestRender(false);
    model.scheduleWorkspaceSave();
}

}  // namespace quessel
