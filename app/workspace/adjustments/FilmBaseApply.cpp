// Applying a saved film base to frames. Not built yet: the member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

void WorkspaceModel::applySavedFilmBase(const SavedFilmBase& base, const FrameIDSet& frames, bool singleFrame)
{
    noteNotYetBuilt("applySavedFilmBase(base: " + base.name + ", frames: " + callDescription::of(frames.size())
                    + ", singleFrame: " + callDescription::of(singleFrame) + ")");
}

void WorkspaceModel::cancelFilmBaseApply()
{
    noteNotYetBuilt("cancelFilmBaseApply()");
}

}  // namespace quessel
