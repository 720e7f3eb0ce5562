// The render pass's sharpen stage: the cached sharpen output blended in the automatic-positive
// domain and composited back into the negative, in one library call that maps the stage image to
// its positive a band at a time (the composite is cached by amount and luma mode, so an unchanged
// setting does no pixel work, and no positive is kept between amount changes); without an output for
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
    brisane::Image result =
        co_await retouchCalls::sharpenedNegative(environment_->retouching, run->stageImage, output, amount,
                                                 retouchCalls::sharpenBlendMode(lumaOnly), run->analysis, run->filmType);
    if (state_->sharpenedFullCache && state_->sharpenedFullCache->image.isSameImage(output))
        setSharpenBlendedFullCache(SharpenBlendedCache{key, amount, lumaOnly, result});
    run->stageImage = std::move(result);
    stopIfPassCancelled();
}

}  // namespace quessel
