// The range-mask session. Not built yet: the member notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::reconcileRangeMaskSession()
{
    noteNotYetBuilt("reconcileRangeMaskSession()");
}

}  // namespace quessel
