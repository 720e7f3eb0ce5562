// The export's heal and denoise stages on the full-resolution negative. While the exported frame
// shares the active preview (the gate, evaluated afresh before every read and write of the
// preview's caches), the export takes the preview's healed, denoised or blended image, waits
// once for a preview denoise already running for the same spots, updates a cached denoise
// locally when only spots changed, and stores what it makes back for the preview and later
// exports. Otherwise it bakes and denoises by itself and stores nothing.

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

Task<void> WorkspaceModel::runExportHealStage(std::shared_ptr<ExportFrameRun> run)
{
    const std::vector<brisane::HealSpot> spots = run->job.recipe.spots;
    if (spots.empty())
        co_return;
    Scheduler& clock = environment_->runtime->scheduler();
    run->meter.report(brisane::ExportStage::healing, 0, run->healWeight);
    const auto gate = [this, run] { return exportSharesActivePreview(run->job, run->decodeURL, run->analysisOptions); };
    const std::optional<SpotsImageCache>& cached = state_->healedFullCache;
    if (gate() && cached && cached->jobID == run->job.id() && cached->spots == spots) {
        run->currentImage = cached->image;
    } else {
        const ContinuousInstant since = clock.now();
        brisane::Image healed = co_await retouchCalls::bakeHealedSource(
            environment_->retouching, state_->healCompositor, run->decodedImage, spots, run->analysis, run->filmType);
        run->timings.push_back({"heal", clock.now() - since});
        if (gate())
            setHealedFullCache(SpotsImageCache{run->job.id(), spots, healed});
        run->currentImage = std::move(healed);
    }
    run->renderRecipe.spots.clear();  // baked in: the engine must not draw them again
    run->meter.complete(run->healWeight);
}

Task<void> WorkspaceModel::runExportDenoiseStage(std::shared_ptr<ExportFrameRun> run)
{
    const brisane::NegativeConversionRecipe& recipe = run->job.recipe;
    const std::shared_ptr<brisane::DenoisePass> pass = state_->denoisePass;
    if (!(recipe.denoiseAmount > 0) || !pass)
        co_return;
    run->denoiseModelVersion = pass->modelVersion();
    Scheduler& clock = environment_->runtime->scheduler();
    const brisane::Uuid frame = run->job.id();
    const std::vector<brisane::HealSpot> spots = recipe.spots;
    run->meter.report(brisane::ExportStage::denoising, 0, run->denoiseWeight);
    const auto gate = [this, run] { return exportSharesActivePreview(run->job, run->decodeURL, run->analysisOptions); };

    // A preview denoise of these spots already runs: wait for it once, its progress shown.
    if (gate() && state_->denoiseFullTask && state_->denoiseFullTask->jobID == frame
        && state_->denoiseFullTask->spots == spots) {
        Task<void> preview = state_->denoiseFullTask->task;
        Task<void> follower = tasks_->start(followPreviewDenoiseProgress(run));
        const ContinuousInstant since = clock.now();
        co_await preview;
        run->timings.push_back({"denoise-wait", clock.now() - since});
        follower.cancel();
    }
    if (gate() && state_->blendedFullCache && blendedDenoiseCacheMatches(*state_->blendedFullCache, run->job)) {
        run->currentImage = state_->blendedFullCache->image;
        run->meter.complete(run->denoiseWeight);
        co_return;
    }

    brisane::Image denoised;
    const std::optional<SpotsImageCache>& cached = state_->denoisedFullCache;
    if (gate() && cached && cached->jobID == frame && cached->spots == spots) {
        denoised = cached->image;
    } else {
        std::optional<DenoiseLocalUpdateCandidate> basis;
        if (gate())
            basis = cachedDenoiseForLocalUpdate(frame, spots, run->currentImage, true);
        const ContinuousInstant since = clock.now();
        if (basis) {
            brisane::DenoisePass::LocalUpdateResult update = co_await retouchCalls::updatedDenoisedImage(
                environment_->retouching, pass, run->currentImage, basis->previousDenoised, basis->dirtyRects,
                makeExportProgressHandler(brisane::ExportStage::denoising, run));
            denoised = std::move(update.image);
            run->timings.push_back({"denoise-local", clock.now() - since});
        } else {
            denoised = co_await retouchCalls::processedImage(
                environment_->retouching, pass, run->currentImage,
                makeExportProgressHandler(brisane::ExportStage::denoising, run));
            run->timings.push_back({"denoise", clock.now() - since});
        }
        if (gate())
            setDenoisedFullCache(SpotsImageCache{frame, spots, denoised});
    }

    const ContinuousInstant since = clock.now();
    brisane::Image blended = co_await exportDenoiseBlend(run->currentImage, denoised, run->job);
    run->timings.push_back({"denoise-blend", clock.now() - since});
    // Stored only while the raw output it came from is still the one cached.
    if (gate() && state_->denoisedFullCache && state_->denoisedFullCache->image.isSameImage(denoised))
        setBlendedFullCache(BlendedDenoiseCache{frame, spots, recipe.denoiseAmount, recipe.denoiseChromaOnly, blended});
    run->currentImage = std::move(blended);
    run->meter.complete(run->denoiseWeight);
}

}  // namespace quessel
