// Publication of a segmentation pass. Not built yet: the members note their calls.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/segmentation/SegmentationResult.h"

namespace quessel {

void WorkspaceModel::publishSceneAnalysis(const SegmentationResult&, const brisane::Uuid& frame)
{
    noteNotYetBuilt("publishSceneAnalysis(jobID: " + callDescription::of(frame) + ")");
}

void WorkspaceModel::publishSegmentationResult(const SegmentationResult&, const brisane::Uuid& frame)
{
    noteNotYetBuilt("publishSegmentationResult(jobID: " + callDescription::of(frame) + ")");
}

}  // namespace quessel
