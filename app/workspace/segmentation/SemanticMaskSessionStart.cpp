// Opening a people or object session. Not built yet: the member notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::beginSemanticMaskSession(brisane::MaskKind, const SemanticMaskEditIntent&)
{
    noteNotYetBuilt("beginSemanticMaskSession()");
}

}  // namespace quessel
