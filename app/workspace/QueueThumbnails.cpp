// Queue thumbnails. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::loadQueueThumbnail(const brisane::Uuid& frame)
{
    noteNotYetBuilt("loadQueueThumbnail(frame: " + callDescription::of(frame) + ")");
}

void WorkspaceModel::refreshDisplayThumbnail(const brisane::Uuid& frame)
{
    noteNotYetBuilt("refreshDisplayThumbnail(frame: " + callDescription::of(frame) + ")");
}

}  // namespace quessel
