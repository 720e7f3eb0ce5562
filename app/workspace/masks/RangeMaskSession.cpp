// The range-mask session. Reconciling it after undo, paste and the like is not built yet: that
// member notes its call.

#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

bool WorkspaceModel::rangeMaskSessionActive() const
{
    return state_->activeTool == Tool::mask && state_->rangeMaskEditing.has_value();
}

void WorkspaceModel::reconcileRangeMaskSession()
{
    noteNotYetBuilt("reconcileRangeMaskSession()");
}

}  // namespace quessel
