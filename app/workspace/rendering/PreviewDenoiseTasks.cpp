// The preview's denoise and sharpen tasks. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::cancelPreviewDenoiseAndSharpen()
{
    noteNotYetBuilt("cancelPreviewDenoiseAndSharpen()");
}

void WorkspaceModel::rerenderDenoisePreviewFrame(const brisane::Uuid& frame)
{
    noteNotYetBuilt("rerenderDenoisePreviewFrame(frame: " + callDescription::of(frame) + ")");
}

}  // namespace quessel
