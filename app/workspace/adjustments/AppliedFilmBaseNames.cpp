// The names of the saved film bases applied to frames, as the queue shows them. Not built yet:
// the member notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::refreshAppliedFilmBaseNames()
{
    noteNotYetBuilt("refreshAppliedFilmBaseNames()");
}

}  // namespace quessel
