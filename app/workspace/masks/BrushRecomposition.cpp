// The brush recomposition of the active frame's painted mask. Not built yet: the member notes
// its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::dropStaleBrushRecomposition()
{
    noteNotYetBuilt("dropStaleBrushRecomposition()");
}

}  // namespace quessel
