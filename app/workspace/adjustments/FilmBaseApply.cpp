// Applying a saved film base to frames. Not built yet: the apply notes its call; a running
// apply can already be asked to stop.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

void WorkspaceModel::applySavedFilmBase(const brisane::Uuid& baseID, const FrameIDList& frames, bool summarizeInNotice)
{
    std::string ids;
    for (const brisane::Uuid& frame : frames)
        ids += (ids.empty() ? "" : ", ") + frame.toString();
    noteNotYetBuilt("applySavedFilmBase(base: " + baseID.toString() + ", frames: [" + ids
                    + "], summarizeInNotice: " + callDescription::of(summarizeInNotice) + ")");
}

void WorkspaceModel::cancelFilmBaseApply()
{
    if (filmBaseApplyProgress())
        setFilmBaseApplyCancelled(true);  // the apply stops at its next check
}

}  // namespace quessel
