// The render pass's sharpen stage: the cached sharpen output blended in the automatic-positive
// domain and composited back into the negative (the composite is cached by amount and luma mode,
// so an unchanged setting does no pixel work, and the automatic positive the task kept with its
// output is taken while the stage image is the one it was mapped from); without an output for
// this input the background task starts (never under the detail or heal tool) and this pass
// renders unsharpened. As with denoise, a composite is stored only while the sharpen output it
// came from is still cached.

#include "app/platform/Task.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RenderPassRun.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

Task<void> WorkspaceModel::runSharpenStage(std::shared_ptr<RenderPassRun> run)
{
    const brisane::NegativeConversionRecipe& recipe = run->workingRecipe;
    const double amount = recipe.sharpenAmount;
    const bool lumaOnly = recipe.sharpenLumaOnly;
    if (!(amount > 0) || !state_->sharpenPass || !run->healComplete)
        co_return;
    const SharpenInputKey key = sharpenInputKey(run->jobID, recipe, run->filmType);
    const std::optional<SharpenedImageCache>& sharpened = state_->sharpenedFullCache;
    if (!sharpened || sharpened->key != key) {
        if (state_->activeTool != Tool::detail && state_->activeTool != Tool::brush)
            startSharpenFullTask(key, run->stageImage, run->analysis);
        stopIfPassCancelled();
        co_return;
    }
    const std::optional<SharpenBlendedCache>& composite = state_->sharpenBlendedFullCache;
    if (composite && composite->key == key && composite->amount == amount && composite->lumaOnly == lumaOnly) {
        run->stageImage = composite->image;
        stopIfPassCancelled();
        co_return;
    }
    const brisane::Image output = sharpened->image;
    const std::shared_ptr<RetouchingPort> retouching = environment_->retouching;
    std::optional<brisane::Image> positive = sharpened->positiveOf(run->stageImage, run->analysis);
    if (!positive)
        positive = co_await retouchCalls::autoPositive(retouching, run->stageImage, run->analysis, run->filmType);
    const brisane::Image blendedPositive = co_await retouchCalls::blended(
        retouching, *positive, output, amount, retouchCalls::sharpenBlendMode(lumaOnly));
    brisane::Image result = co_await retouchCalls::composited(retouching, run->stageImage, blendedPositive, *positive,
                                                              run->analysis, run->filmType);
    if (state_->sharpenedFullCache && state_->sharpenedFullCache->image.isSameImage(output))
        setSharpenBlendedFullCache(SharpenBlendedCache{key, amount, lumaOnly, result});
    run->stageImage = std::move(result);
    stopIfPassCancelled();
}

}  // namespace quessel
