// The render pass: one queued frame turned into its on-screen preview. A fixed sequence of
// stages, each taking its result from the model's caches or making it and storing it there before
// the next starts, so that a pass cancelled or superseded leaves its finished work to the next:
// the full-resolution source, its proxy, the analysis (stamped into the recipe), the retouching,
// then the engine render and publication (RenderPublication.cpp). After every wait the pass looks
// at the model again; a stale result ends it quietly, an error marks the frame failed.

#include <chrono>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/io/InputSourceSelection.h"
#include "app/platform/Finished.h"
#include "app/platform/WallClock.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/rendering/InteractionPreview.h"
#include "app/workspace/rendering/RenderFailureMessage.h"
#include "app/workspace/rendering/RenderPassRun.h"

namespace quessel {

namespace {

constexpr int proxyMaxPixelSize = 2048;
// How long a pass under the detail tool lets the loupe's tile go ahead of its own engine render.
constexpr std::chrono::milliseconds loupeTileHeadStart(300);

using StalePass = StaleRenderPass;

void stopIfCancelled()
{
    if (thisTask::isCancelled())
        throw brisane::CancellationError();
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return standardizedPath(a) == standardizedPath(b);
}

// Whether the pass has denoise work ahead of it, which keeps the estimate bar away.
bool expectsDenoiseWork(const WorkspaceModel& model, const brisane::Uuid& frame,
                        const brisane::NegativeConversionRecipe& recipe)
{
    if (recipe.denoiseAmount <= 0 || !model.denoisePass())
        return false;
    const auto& denoised = model.denoisedFullCache();
    if (denoised && denoised->jobID == frame && denoised->spots == recipe.spots)
        return false;
    const std::optional<WorkspaceModel::Tool>& tool = model.activeTool();
    if (tool == WorkspaceModel::Tool::brush || tool == WorkspaceModel::Tool::detail)
        return false;
    return model.denoiseFullWalkFailure() != WorkspaceModel::DenoiseLocalFailureKey{frame, recipe.spots};
}

}  // namespace

Task<void> WorkspaceModel::runRenderPass(brisane::Uuid frame, bool quietAtStart)
{
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        co_return;  // nothing in the model changes
    auto run = std::make_shared<RenderPassRun>();
    run->jobID = frame;
    run->wasRendering = state_->isRendering;
    setIsRendering(true);
    run->startTime = environment_->wallClock->now();
    modifyNewestRenderPassByFrame([&](GenerationsByFrame& passes) { passes[frame] = run->passID; });
    if (auto preview = state_->renderedPreviews.find(frame); preview != state_->renderedPreviews.end())
        run->existingPreview = preview->second;
    const brisane::NegativeConversionRecipe recipeAtStart = queued->recipe;

    // The estimate bar: only for a frame already shown, with no denoise work ahead.
    const bool meterable = run->existingPreview && !expectsDenoiseWork(*this, frame, recipeAtStart);
    if (meterable && quietAtStart && state_->measuredFullRenderSeconds)
        setRenderMeter(RenderMeter{run->startTime, *state_->measuredFullRenderSeconds});
    else
        setRenderMeter(std::nullopt);
    if (meterable)
        setRenderPassMeterCandidate(RenderPassMeterCandidate{run->passID, run->startTime});
    else
        setRenderPassMeterCandidate(std::nullopt);
    if (!run->existingPreview)
        setConversionProgress(ConversionProgress{frame, 0.05});
    if (queued->previewState.is<brisane::ConversionPreviewState::Untouched>()) {
        const std::size_t index = *jobIndex(frame);
        modifyJobs([&](FrameList& jobs) { jobs[index].previewState = brisane::ConversionPreviewState::converting(); });
        queued = job(frame);
    }
    run->decodeURL = brisane::qsSourceURL(*queued, queued->recipe.qsInputSource);
    run->analysisKey = makeAnalysisOptions(*queued, queued->recipe);

    std::optional<std::string> failure;
    try {
        // Source: reused only when it was decoded from the same file.
        auto stored = state_->sourcePreviews.find(frame);
        auto storedURL = state_->sourcePreviewURLs.find(frame);
        if (stored != state_->sourcePreviews.end() && storedURL != state_->sourcePreviewURLs.end()
            && sameFile(storedURL->second, run->decodeURL)) {
            run->sourceImage = stored->second;
        } else {
            auto decode = [loader = environment_->imageLoader, url = run->decodeURL,
                           token = thisTask::cancellationToken()] {
                return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, token);
            };
            run->sourceImage = co_await onWorkerUntilCancelled(WorkerLane::interactive, std::move(decode));
            modifySourcePreviews([&](ImagesByFrame& sources) { sources[frame] = run->sourceImage; });
            modifySourcePreviewURLs([&](URLsByFrame& urls) { urls[frame] = run->decodeURL; });
        }
        touchPreviewLRU(frame);
        advanceConversionProgress(frame, 0.4);
        stopIfCancelled();

        // Proxy: kept only while the source it was made from is still the frame's.
        if (!state_->proxySources.contains(frame)) {
            auto scale = [source = run->sourceImage] { return brisane::downsampled(source, proxyMaxPixelSize); };
            const std::optional<brisane::Image> proxy = co_await onWorker(WorkerLane::interactive, std::move(scale));
            auto current = state_->sourcePreviews.find(frame);
            if (proxy && current != state_->sourcePreviews.end() && current->second.isSameImage(run->sourceImage))
                modifyProxySources([&](ImagesByFrame& proxies) { proxies[frame] = *proxy; });
        }
        advanceConversionProgress(frame, 0.55);
        stopIfCancelled();

        // Analysis: reused under the same options, else made on the full-resolution source.
        auto storedKey = state_->analysisKeys.find(frame);
        auto storedAnalysis = state_->analyses.find(frame);
        if (storedKey != state_->analysisKeys.end() && storedKey->second == run->analysisKey
            && storedAnalysis != state_->analyses.end()) {
            run->analysis = storedAnalysis->second;
        } else {
            auto analyze = [engine = state_->engine, source = run->sourceImage, key = run->analysisKey,
                            token = thisTask::cancellationToken()] {
                return engine->qsAnalyzeNegative(source, key, token);
            };
            run->analysis = co_await onWorker(WorkerLane::interactive, std::move(analyze));
            const brisane::NegativeConversionJob* now = job(frame);
            if (!now || !sameFile(brisane::qsSourceURL(*now, now->recipe.qsInputSource), run->decodeURL)
                || makeAnalysisOptions(*now, now->recipe) != run->analysisKey)
                throw StalePass();  // edited meanwhile: the next pass analyses again
            modifyAnalyses([&](AnalysesByFrame& analyses) { analyses[frame] = run->analysis; });
            modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys[frame] = run->analysisKey; });
            stopIfCancelled();
            run->analysisRanInPass = true;
        }
        stampRecipeWithAnalysis(frame, run->analysisKey, run->analysis);
        advanceConversionProgress(frame, 0.85);
        stopIfCancelled();

        // Hand-over: the recipe as it is now, stamp and edits made while the pass waited included.
        const brisane::NegativeConversionJob* now = job(frame);
        if (!now)
            throw StalePass();
        run->workingRecipe = now->recipe;
        run->renderRecipe = now->recipe;
        if (state_->activeTool == Tool::crop || state_->activeTool == Tool::filmBase || analysisBoundaryVisible()) {
            run->renderRecipe.cropRect.reset();  // those tools show the whole frame
            run->renderRecipe.straightenDegrees = 0;
        }
        // The blends and the engine take one image at a time: under the detail tool the loupe's
        // tile, which the same edit restarted, goes first (for a while at most), so that the
        // sample the user watches does not wait for the whole frame.
        if (const std::optional<Task<void>> tile = state_->loupeRenderTask;
            tile && state_->activeTool == Tool::detail && !tile->isDone()) {
            co_await finished(*tile, environment_->runtime->scheduler().now() + loupeTileHeadStart);
            stopIfCancelled();
        }
        // Retouching: the heal bake, denoise and sharpen (RenderPass*Stage.cpp). Their tasks
        // may take the rendering over: the pass then ends here.
        const bool renders = co_await runRetouchingStages(run);
        if (!renders)
            throw StalePass();
        stopIfCancelled();
        // During an interaction the proxy, at its detail scale, stands in for the full render;
        // the full pass follows the interaction's end (RenderCycle.cpp).
        if (!quietAtStart && !run->proxyPreviewImage) {
            auto proxy = state_->proxySources.find(frame);
            if (proxy != state_->proxySources.end()
                && proxyStandsInForSource(proxy->second, run->sourceImage, run->stageImage)) {
                run->proxyPreviewImage = proxy->second;
                run->interactionProxy = true;
            }
        }

        co_await renderAndPublish(run);
    } catch (const brisane::CancellationError&) {
    } catch (const StalePass&) {
    } catch (const std::exception& error) {
        failure = renderFailureMessage(error, false);
    } catch (...) {
        failure = unknownRenderFailureMessage();
    }
    if (failure) {
        if (const std::optional<std::size_t> index = jobIndex(frame))
            modifyJobs([&](FrameList& jobs) { jobs[*index].previewState = brisane::ConversionPreviewState::failed(*failure); });
    }
    giveBackUnconvertedFrame(frame, run->passID);
    clearConversionProgress(frame);
    clearRenderPassMeterCandidate(run->passID);
    endRendering();
}

// A pass that ends without a preview (cancelled, stale, its frame removed) leaves no row saying
// "Converting…" while nothing converts: the frame is untouched again until a pass starts it anew.
// A newer pass of the same frame, already under way, keeps the state: that pass converts on.
void WorkspaceModel::giveBackUnconvertedFrame(const brisane::Uuid& frame, const brisane::Uuid& passID)
{
    auto newest = state_->newestRenderPassByFrame.find(frame);
    if (newest == state_->newestRenderPassByFrame.end() || newest->second != passID)
        return;
    modifyNewestRenderPassByFrame([&](GenerationsByFrame& passes) { passes.erase(frame); });
    const std::optional<std::size_t> index = jobIndex(frame);
    if (index && state_->jobs[*index].previewState.is<brisane::ConversionPreviewState::Converting>())
        modifyJobs([&](FrameList& jobs) { jobs[*index].previewState = brisane::ConversionPreviewState::untouched(); });
}

void WorkspaceModel::advanceConversionProgress(const brisane::Uuid& frame, double fraction)
{
    if (state_->conversionProgress && state_->conversionProgress->jobID == frame)
        setConversionProgress(ConversionProgress{frame, fraction});
}

void WorkspaceModel::clearConversionProgress(const brisane::Uuid& frame)
{
    if (state_->conversionProgress && state_->conversionProgress->jobID == frame)
        setConversionProgress(std::nullopt);
}

void WorkspaceModel::clearRenderPassMeterCandidate(const brisane::Uuid& passID)
{
    if (state_->renderPassMeterCandidate && state_->renderPassMeterCandidate->passID == passID)
        setRenderPassMeterCandidate(std::nullopt);
}

void WorkspaceModel::endRendering()
{
    setIsRendering(false);
}

bool WorkspaceModel::analysisBoundaryVisible() const
{
    return state_->showsAnalysisBoundary || state_->densityInsetDragActive;
}

}  // namespace quessel
