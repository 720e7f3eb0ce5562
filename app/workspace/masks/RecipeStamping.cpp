// Recipe stamping and the adjusted mark. Not built yet: the member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::markJobAdjusted(std::size_t index)
{
    noteNotYetBuilt("markJobAdjusted(index: " + callDescription::of(index) + ")");
}

}  // namespace quessel
