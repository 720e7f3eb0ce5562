// Members of features not built yet that the render path calls at its fixed points:
// segmentation. Each notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::requestSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe&)
{
    noteNotYetBuilt("requestSegmentation(jobID: " + callDescription::of(frame) + ")");
}

}  // namespace quessel
