// Render requests and quiet points. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::requestRender(bool debounce)
{
    noteNotYetBuilt("requestRender(debounce: " + callDescription::of(debounce) + ")");
}

void WorkspaceModel::resumeRenderAtQuietPoint()
{
    noteNotYetBuilt("resumeRenderAtQuietPoint()");
}

}  // namespace quessel
