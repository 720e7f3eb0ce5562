// The render pass's sharpen stage. Not built yet.

#include "app/platform/Task.h"
#include "app/workspace/rendering/RenderPassRun.h"

namespace quessel {

Task<void> WorkspaceModel::runSharpenStage(std::shared_ptr<RenderPassRun>)
{
    co_return;
}

}  // namespace quessel
