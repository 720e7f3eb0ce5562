// Applying a saved film base to frames. Not built yet: the apply notes its call; a running
// apply can already be asked to stop.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

void WorkspaceModel::applySavedFilmBase(const SavedFilmBase& base, const FrameIDSet& frames, bool singleFrame)
{
    noteNotYetBuilt("applySavedFilmBase(base: " + base.name + ", frames: " + callDescription::of(frames.size())
                    + ", singleFrame: " + callDescription::of(singleFrame) + ")");
}

void WorkspaceModel::cancelFilmBaseApply()
{
    if (filmBaseApplyProgress())
        setFilmBaseApplyCancelled(true);  // the apply stops at its next check
}

}  // namespace quessel
