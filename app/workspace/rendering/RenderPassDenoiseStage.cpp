// The render pass's denoise stage. The model never runs inside the pass: the pass blends a cached
// model output by the recipe's amount (the blend is cached too, so an unchanged amount does no
// pixel work), or starts the background tasks and renders what it has — the blended denoised
// proxy while the full-size denoise for the same spots runs, else the undenoised image. A
// full-size output stored while the pass worked on the proxy is blended by that pass, never walked
// again. A heal edit whose full-size denoise can be updated locally ends the pass unrendered: the
// canvas keeps its preview until the update is stored and asks for a render.
//
// A blend is stored only while the raw output it came from is still cached: an invalidation
// during the blend (a new decode, new analysis options with model spots) would otherwise put a
// blend of the old pixels back under a key that the next output fits. Such a blend serves this
// pass only.

#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/Task.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RenderPassRun.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

namespace {

using Spots = std::vector<brisane::HealSpot>;

bool holds(const std::optional<WorkspaceModel::SpotsImageCache>& cache, const brisane::Uuid& frame, const Spots& spots)
{
    return cache && cache->jobID == frame && cache->spots == spots;
}

bool fits(const std::optional<WorkspaceModel::BlendedDenoiseCache>& cache, const brisane::Uuid& frame,
          const Spots& spots, double amount, bool chromaOnly)
{
    return cache && cache->jobID == frame && cache->spots == spots && cache->amount == amount
           && cache->chromaOnly == chromaOnly;
}

bool stillHolds(const std::optional<WorkspaceModel::SpotsImageCache>& cache, const brisane::Image& image)
{
    return cache && cache->image.isSameImage(image);
}

}  // namespace

Task<bool> WorkspaceModel::runDenoiseStage(std::shared_ptr<RenderPassRun> run)
{
    const brisane::Uuid frame = run->jobID;
    const brisane::NegativeConversionRecipe& recipe = run->workingRecipe;
    const double amount = recipe.denoiseAmount;
    const bool chromaOnly = recipe.denoiseChromaOnly;
    if (!(amount > 0) || !state_->denoisePass || !run->healComplete)
        co_return true;
    const Spots spots = recipe.spots;
    const brisane::DenoisePass::BlendMode mode = retouchCalls::denoiseBlendMode(chromaOnly);

    if (!holds(state_->denoisedFullCache, frame, spots)) {
        // No full-size output: a local update of the previous one leaves the rendering to its task.
        const std::optional<DenoiseLocalUpdateCandidate> localBasis =
            cachedDenoiseForLocalUpdate(frame, spots, run->stageImage, true);
        if (localBasis && startPreviewDenoise(frame, spots, run->stageImage, true))
            co_return false;

        run->denoiseProxyPath = true;
        const std::optional<brisane::Image> proxy =
            co_await healedProxySource(frame, recipe, run->stageImage, run->decodeURL, run->analysisKey);
        std::optional<brisane::Image> candidate;
        bool proxyLocalUpdateStarted = false;
        if (proxy) {
            if (holds(state_->denoisedProxyCache, frame, spots)) {
                if (fits(state_->blendedProxyCache, frame, spots, amount, chromaOnly)) {
                    candidate = state_->blendedProxyCache->image;
                } else {
                    const brisane::Image denoised = state_->denoisedProxyCache->image;
                    brisane::Image blended =
                        co_await retouchCalls::blended(environment_->retouching, *proxy, denoised, amount, mode);
                    if (stillHolds(state_->denoisedProxyCache, denoised))
                        setBlendedProxyCache(BlendedDenoiseCache{frame, spots, amount, chromaOnly, blended});
                    candidate = std::move(blended);
                }
            } else {
                const bool proxyBasis = cachedDenoiseForLocalUpdate(frame, spots, *proxy, false).has_value();
                const bool started = startPreviewDenoise(frame, spots, *proxy, false);
                proxyLocalUpdateStarted = proxyBasis && started;
            }
        }

        // The full-size output stored while the proxy was made or blended is blended below, like
        // one that was there at the start: a second walk would replace it under the blends, and the
        // automatic positive, already made from it.
        if (!holds(state_->denoisedFullCache, frame, spots)) {
            if (!localBasis)
                startPreviewDenoise(frame, spots, run->stageImage, true);  // the full-size walk

            // The proxy stands in only while the full-size denoise of these spots runs.
            const std::optional<DenoiseTaskRecord>& fullTask = state_->denoiseFullTask;
            if (fullTask && fullTask->jobID == frame && fullTask->spots == spots) {
                if (proxyLocalUpdateStarted)
                    co_return false;  // the proxy's update renders when it is stored
                run->proxyPreviewImage = std::move(candidate);
            }
            stopIfPassCancelled();
            co_return true;
        }
        run->denoiseProxyPath = false;
    }

    // The full-size output for these spots: blend it (or take the blend already made).
    if (fits(state_->blendedFullCache, frame, spots, amount, chromaOnly)) {
        run->stageImage = state_->blendedFullCache->image;
    } else {
        const brisane::Image denoised = state_->denoisedFullCache->image;
        brisane::Image blended =
            co_await retouchCalls::blended(environment_->retouching, run->stageImage, denoised, amount, mode);
        if (stillHolds(state_->denoisedFullCache, denoised))
            setBlendedFullCache(BlendedDenoiseCache{frame, spots, amount, chromaOnly, blended});
        run->stageImage = std::move(blended);
    }
    stopIfPassCancelled();
    co_return true;
}

}  // namespace quessel
