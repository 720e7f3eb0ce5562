// Crop, straighten and mirror actions. Not built yet: the member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::toggleMirror(const FrameIDSet& frames)
{
    noteNotYetBuilt("toggleMirror(frames: " + callDescription::of(frames.size()) + ")");
}

}  // namespace quessel
