// The preview's denoise and sharpen tasks. Not built yet: each member notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::cancelPreviewDenoiseAndSharpen()
{
    noteNotYetBuilt("cancelPreviewDenoiseAndSharpen()");
}

void WorkspaceModel::rerenderDenoisePreviewFrame()
{
    noteNotYetBuilt("rerenderDenoisePreviewFrame()");
}

}  // namespace quessel
