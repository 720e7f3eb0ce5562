// The segmentation task. Not built yet: the member notes its call.

#include "app/workspace/segmentation/SegmentationRun.h"

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

Task<void> WorkspaceModel::runSegmentation(SegmentationRunInputs)
{
    noteNotYetBuilt("runSegmentation()");
    co_return;
}

}  // namespace quessel
