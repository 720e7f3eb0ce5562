// The render pass's retouching stages, in order: the heal bake, denoise, sharpen, then the range
// guide of the whole frame (the denoise and sharpen stages are in files of their own). The bake
// is awaited in the pass, since denoise and sharpen work on its result; appending spots bakes only
// the new ones on the cached healed image. A bake whose frame, spots, file or (for model spots)
// analysis changed meanwhile is dropped without a failure, and the next pass starts afresh.

#include <algorithm>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Task.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RangeMaskGuide.h"
#include "app/workspace/rendering/RenderPassRun.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

namespace {

using Spots = std::vector<brisane::HealSpot>;

// `prefix` is shorter than `spots` and equals its first spots, in order.
bool isStrictPrefix(const Spots& prefix, const Spots& spots)
{
    return prefix.size() < spots.size() && std::equal(prefix.begin(), prefix.end(), spots.begin());
}

}  // namespace

bool WorkspaceModel::healSpotsNeedModel(const Spots& spots)
{
    return std::ranges::any_of(spots,
                               [](const brisane::HealSpot& spot) { return brisane::HealCompositor::isMLEngine(spot.engine); });
}

Task<bool> WorkspaceModel::runRetouchingStages(std::shared_ptr<RenderPassRun> run)
{
    run->filmType = effectiveFilmType(run->workingRecipe, &run->analysis);
    co_await runHealStage(run);
    stopIfPassCancelled();
    const bool renders = co_await runDenoiseStage(run);
    if (!renders)
        co_return false;
    if (!run->denoiseProxyPath)
        co_await runSharpenStage(run);
    refreshRangeMaskFullGuide(*run);
    co_return true;
}

Task<void> WorkspaceModel::runHealStage(std::shared_ptr<RenderPassRun> run)
{
    const brisane::Uuid frame = run->jobID;
    const Spots spots = run->workingRecipe.spots;
    run->stageImage = run->sourceImage;
    run->healComplete = true;
    if (spots.empty())
        co_return;
    const bool needsModel = healSpotsNeedModel(spots);
    if (needsModel && !state_->mlRuntime && !state_->healModelLoadFinished) {
        // The model's arrival renders again; until then the frame shows without its spots.
        run->renderRecipe.spots.clear();
        run->healComplete = false;
        co_return;
    }

    brisane::Image bakeBase = run->sourceImage;
    Spots toBake = spots;
    if (const std::optional<SpotsImageCache>& cached = state_->healedFullCache; cached && cached->jobID == frame) {
        if (cached->spots == spots) {
            run->stageImage = cached->image;
            run->renderRecipe.spots.clear();
            co_return;
        }
        if (isStrictPrefix(cached->spots, spots)) {
            bakeBase = cached->image;
            toBake.assign(spots.begin() + std::ptrdiff_t(cached->spots.size()), spots.end());
        }
    }
    const brisane::Image healed =
        co_await retouchCalls::bakeHealedSource(environment_->retouching, state_->healCompositor, std::move(bakeBase),
                                                std::move(toBake), run->analysis, run->filmType);

    const brisane::NegativeConversionJob* now = job(frame);
    if (!now || now->recipe.spots != spots
        || standardizedPath(brisane::qsSourceURL(*now, now->recipe.qsInputSource)) != standardizedPath(run->decodeURL))
        throw StaleRenderPass();
    if (needsModel) {
        auto key = state_->analysisKeys.find(frame);
        if (key == state_->analysisKeys.end() || key->second != run->analysisKey)
            throw StaleRenderPass();
    }
    setHealedFullCache(SpotsImageCache{frame, spots, healed});
    stopIfPassCancelled();
    run->renderRecipe.spots.clear();
    run->stageImage = healed;
}

// Rewritten on every pass whose heal stage completed, so that its observers hear of each such
// pass; the guide is of the frame unturned, uncropped and without mask layers.
void WorkspaceModel::refreshRangeMaskFullGuide(const RenderPassRun& run)
{
    if (!run.healComplete)
        return;
    RangeMaskGuideCache guide;
    guide.jobID = run.jobID;
    guide.key = rangeGuideKey(run.workingRecipe);
    guide.source = run.stageImage;
    guide.pipelineRecipe = run.renderRecipe;
    guide.analysis = run.analysis;
    setRangeMaskFullGuideCache(std::move(guide));
}

}  // namespace quessel
