// Keeping the brush canvas tool on a brush component of its layer. Not built yet: the member
// notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::reconcileMaskCanvasTool()
{
    noteNotYetBuilt("reconcileMaskCanvasTool()");
}

}  // namespace quessel
