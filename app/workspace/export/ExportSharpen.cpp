// The export's sharpen stage: the negative mapped to its automatic positive, sharpened by the
// model, blended over that positive and composited back into the negative. The positive is only
// the model's input: the blend and composite are one library call that maps the negative again a
// band at a time, so a full-size positive lives only while the model runs. While the frame's
// current sharpen input is still the export's (sharpenInputStillCurrent, evaluated afresh before
// every read and write), the preview's composite or sharpened positive is taken, a preview
// sharpen already running for the same key is awaited once, and results are stored back.

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRun.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

Task<void> WorkspaceModel::runExportSharpenStage(std::shared_ptr<ExportFrameRun> run)
{
    const brisane::NegativeConversionRecipe& recipe = run->job.recipe;
    const std::shared_ptr<brisane::DenoisePass> pass = state_->sharpenPass;
    if (!(recipe.sharpenAmount > 0) || !pass || !run->analysis)
        co_return;
    run->sharpenModelVersion = pass->modelVersion();
    Scheduler& clock = environment_->runtime->scheduler();
    const SharpenInputKey key = sharpenInputKey(run->job.id(), recipe, run->filmType);
    run->meter.report(brisane::ExportStage::sharpening, 0, run->sharpenWeight);
    const auto gate = [this, run, key] {
        return sharpenInputStillCurrent(key, run->job, run->decodeURL, run->analysisOptions, *run->analysis);
    };

    if (gate() && state_->sharpenFullTask && state_->sharpenFullTask->key == key) {
        Task<void> preview = state_->sharpenFullTask->task;
        Task<void> follower = tasks_->start(followPreviewSharpenProgress(run));
        const ContinuousInstant since = clock.now();
        co_await preview;
        run->timings.push_back({"sharpen-wait", clock.now() - since});
        follower.cancel();
    }
    const std::optional<SharpenBlendedCache>& composite = state_->sharpenBlendedFullCache;
    if (gate() && composite && composite->key == key && composite->amount == recipe.sharpenAmount
        && composite->lumaOnly == recipe.sharpenLumaOnly) {
        run->currentImage = composite->image;
        run->meter.complete(run->sharpenWeight);
        co_return;
    }

    brisane::Image sharpened;
    if (gate() && state_->sharpenedFullCache && state_->sharpenedFullCache->key == key) {
        sharpened = state_->sharpenedFullCache->image;
    } else {
        ContinuousInstant since = clock.now();
        brisane::Image positive = co_await retouchCalls::autoPositive(environment_->retouching, run->currentImage,
                                                                      *run->analysis, run->filmType);
        run->timings.push_back({"auto-positive", clock.now() - since});
        since = clock.now();
        sharpened = co_await exportSharpenModelRun(pass, std::move(positive), run);
        run->timings.push_back({"sharpen", clock.now() - since});
        if (gate())
            setSharpenedFullCache(SharpenedImageCache{key, sharpened});
    }

    // The call takes the sharpened image over: it goes as soon as the call has no more use for
    // it. Whether the cache still holds this very sharpened image is asked of a witness, which
    // keeps nothing alive. The amounts are the job copy's.
    const brisane::ImageWitness sharpenedWitness = sharpened.witness();
    const ContinuousInstant since = clock.now();
    brisane::Image result = co_await retouchCalls::sharpenedNegative(
        environment_->retouching, run->currentImage, std::move(sharpened), recipe.sharpenAmount,
        retouchCalls::sharpenBlendMode(recipe.sharpenLumaOnly), *run->analysis, run->filmType);
    run->timings.push_back({"sharpen-composite", clock.now() - since});
    if (gate() && state_->sharpenedFullCache
        && state_->sharpenedFullCache->image.witness().vouchesForSameImage(sharpenedWitness))
        setSharpenBlendedFullCache(SharpenBlendedCache{key, recipe.sharpenAmount, recipe.sharpenLumaOnly, result});
    run->currentImage = std::move(result);
    run->meter.complete(run->sharpenWeight);
}

}  // namespace quessel
