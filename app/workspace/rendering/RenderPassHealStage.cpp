// The render pass's retouching stages, in order: the heal bake, denoise, sharpen and the range
// guide. Not built yet.

#include <algorithm>

#include "Brisane/model/HealSpot.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Task.h"
#include "app/workspace/rendering/RenderPassRun.h"

namespace quessel {

bool WorkspaceModel::healSpotsNeedModel(const std::vector<brisane::HealSpot>& spots)
{
    return std::ranges::any_of(spots,
                               [](const brisane::HealSpot& spot) { return brisane::HealCompositor::isMLEngine(spot.engine); });
}

Task<bool> WorkspaceModel::runRetouchingStages(std::shared_ptr<RenderPassRun> run)
{
    run->stageImage = run->sourceImage;
    co_return true;
}

Task<void> WorkspaceModel::runHealStage(std::shared_ptr<RenderPassRun>)
{
    co_return;
}

void WorkspaceModel::refreshRangeMaskFullGuide(const RenderPassRun&) {}

}  // namespace quessel
