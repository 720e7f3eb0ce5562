// Positive queue thumbnails. Not built yet: each member notes its call.

#include "Brisane/platform/Image.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::refreshPositiveThumbnail(const brisane::Uuid& frame, const brisane::Image& sourcePicture)
{
    noteNotYetBuilt("refreshPositiveThumbnail(frame: " + callDescription::of(frame)
                    + ", sourcePicture: " + (sourcePicture.isNull() ? "none" : "an image") + ")");
}

}  // namespace quessel
