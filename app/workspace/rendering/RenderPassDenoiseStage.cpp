// The render pass's denoise stage. Not built yet.

#include "app/platform/Task.h"
#include "app/workspace/rendering/RenderPassRun.h"

namespace quessel {

Task<bool> WorkspaceModel::runDenoiseStage(std::shared_ptr<RenderPassRun>)
{
    co_return true;
}

}  // namespace quessel
