// The first stages of a frame's export: the full-resolution decode, the analysis (the cached
// one when the frame still has the same source and options), the stamp of the export's recipe
// copy, the film type it converts as, and the retouching models it needs. What the export
// learns is stored back (caches, the live recipe's stamp) only while the queued frame still
// matches the export's copy after each wait.

#include <algorithm>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRun.h"
#include "app/workspace/export/ExportModelRefusal.h"
#include "app/workspace/masks/RecipeAnalysisStamp.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

// Waits for a model load task, whatever it ends with.
Task<void> awaitLoad(std::optional<Task<void>> load)
{
    if (!load)
        co_return;
    try {
        co_await *load;
    } catch (...) {
        // A failed load leaves its pass missing; the export's model check reports that.
    }
}

// What the retouching stages have left to do, as the preview's caches stand now: nothing when a
// finished result of the frame is cached, a little when only a blend or composite remains, a
// local update of a cached denoise, else the full pass.
double exportHealWeight(const WorkspaceModel& model, const brisane::NegativeConversionJob& copy)
{
    if (copy.recipe.spots.empty())
        return 0;
    const auto& healed = model.healedFullCache();
    return healed && healed->jobID == copy.id() && healed->spots == copy.recipe.spots ? 0 : ExportProgressMeter::healWeight;
}

double exportDenoiseWeight(const WorkspaceModel& model, const brisane::NegativeConversionJob& copy,
                           const std::filesystem::path& decodeURL, const brisane::QSAnalysisOptions& options,
                           const brisane::Image& decoded)
{
    const brisane::NegativeConversionRecipe& recipe = copy.recipe;
    if (!(recipe.denoiseAmount > 0) || !model.denoisePass())
        return 0;
    if (model.blendedFullCache() && WorkspaceModel::blendedDenoiseCacheMatches(*model.blendedFullCache(), copy))
        return 0;
    const auto& denoised = model.denoisedFullCache();
    if (denoised && denoised->jobID == copy.id() && denoised->spots == recipe.spots)
        return ExportProgressMeter::denoiseBlendWeight;
    if (model.exportSharesActivePreview(copy, decodeURL, options)
        && model.cachedDenoiseForLocalUpdate(copy.id(), recipe.spots, decoded, true))
        return ExportProgressMeter::localDenoiseWeight;
    return ExportProgressMeter::fullDenoiseWeight;
}

double exportSharpenWeight(const WorkspaceModel& model, const brisane::NegativeConversionJob& copy,
                           brisane::FilmType filmType)
{
    const brisane::NegativeConversionRecipe& recipe = copy.recipe;
    if (!(recipe.sharpenAmount > 0) || !model.sharpenPass())
        return 0;
    const WorkspaceModel::SharpenInputKey key = model.sharpenInputKey(copy.id(), recipe, filmType);
    const auto& composite = model.sharpenBlendedFullCache();
    if (composite && composite->key == key && composite->amount == recipe.sharpenAmount
        && composite->lumaOnly == recipe.sharpenLumaOnly)
        return 0;
    const auto& sharpened = model.sharpenedFullCache();
    if (sharpened && sharpened->key == key)
        return ExportProgressMeter::cachedSharpenWeight;
    return ExportProgressMeter::fullSharpenWeight;
}

}  // namespace

bool WorkspaceModel::exportSourceStillCurrent(const brisane::NegativeConversionJob& copy,
                                              const std::filesystem::path& decodeURL,
                                              const brisane::QSAnalysisOptions& options) const
{
    const brisane::NegativeConversionJob* queued = job(copy.id());
    if (!queued)
        return false;
    if (standardizedPath(brisane::qsSourceURL(*queued, queued->recipe.qsInputSource)) != standardizedPath(decodeURL))
        return false;
    return makeAnalysisOptions(*queued, queued->recipe) == options;
}

bool WorkspaceModel::exportSharesActivePreview(const brisane::NegativeConversionJob& copy,
                                               const std::filesystem::path& decodeURL,
                                               const brisane::QSAnalysisOptions& options) const
{
    if (state_->activeJobID != copy.id())
        return false;
    const brisane::NegativeConversionJob* queued = job(copy.id());
    if (!queued || queued->recipe.spots != copy.recipe.spots)
        return false;
    return exportSourceStillCurrent(copy, decodeURL, options);
}

Task<void> WorkspaceModel::awaitDenoiseModelLoad()
{
    co_await awaitLoad(state_->denoiseModelLoadTask);
}

Task<void> WorkspaceModel::awaitSharpenModelLoad()
{
    co_await awaitLoad(state_->sharpenModelLoadTask);
}

Task<void> WorkspaceModel::prepareExportFrame(std::shared_ptr<ExportFrameRun> run)
{
    const brisane::Uuid frame = run->job.id();
    Scheduler& clock = environment_->runtime->scheduler();
    auto timed = [&run, &clock](std::string name, ContinuousInstant since) {
        run->timings.push_back({std::move(name), clock.now() - since});
    };

    // Decode: the whole file at full resolution.
    ContinuousInstant since = clock.now();
    auto decode = [loader = environment_->imageLoader, url = run->decodeURL, token = thisTask::cancellationToken()] {
        return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, token);
    };
    run->decodedImage = co_await onWorkerUntilCancelled(WorkerLane::interactive, std::move(decode));
    timed("decode", since);

    // Analysis: the cached one while the frame still has this source and these options.
    const auto storedKey = state_->analysisKeys.find(frame);
    const auto storedAnalysis = state_->analyses.find(frame);
    if (exportSourceStillCurrent(run->job, run->decodeURL, run->analysisOptions)
        && storedKey != state_->analysisKeys.end() && storedKey->second == run->analysisOptions
        && storedAnalysis != state_->analyses.end()) {
        run->analysis = storedAnalysis->second;
    } else {
        since = clock.now();
        auto analyze = [engine = state_->engine, source = run->decodedImage, options = run->analysisOptions,
                        token = thisTask::cancellationToken()] {
            return engine->qsAnalyzeNegative(source, options, token);
        };
        run->analysis = co_await onWorker(WorkerLane::interactive, std::move(analyze));
        timed("analyze", since);
        if (exportSourceStillCurrent(run->job, run->decodeURL, run->analysisOptions)) {
            modifyAnalyses([&](AnalysesByFrame& analyses) { analyses[frame] = *run->analysis; });
            refreshClippedChannelNotice();
            modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys[frame] = run->analysisOptions; });
            refreshPositiveThumbnail(frame, brisane::Image());
        }
    }
    stampRecipeCopyWithAnalysis(run->job.recipe, run->analysisOptions, *run->analysis);
    if (exportSourceStillCurrent(run->job, run->decodeURL, run->analysisOptions))
        stampRecipeWithAnalysis(frame, run->analysisOptions, *run->analysis);
    run->filmType = effectiveFilmType(run->job.recipe, &*run->analysis);

    // The retouching models the recipe needs: Denoise first, then sharpening.
    const brisane::NegativeConversionRecipe& recipe = run->job.recipe;
    if (recipe.denoiseAmount > 0) {
        if (!state_->denoiseModelLoadFinished) {
            run->meter.report(brisane::ExportStage::denoising, 0);
            since = clock.now();
            co_await awaitDenoiseModelLoad();
            timed("denoise-model-wait", since);
        }
        if (!state_->denoisePass)
            throw ExportModelRefusal::denoiseModelUnavailable(state_->denoiseBundled);
    }
    if (recipe.sharpenAmount > 0) {
        if (!state_->sharpenModelLoadFinished) {
            run->meter.report(brisane::ExportStage::sharpening, 0);
            since = clock.now();
            co_await awaitSharpenModelLoad();
            timed("sharpen-model-wait", since);
        }
        if (!state_->sharpenPass)
            throw ExportModelRefusal::sharpenModelUnavailable(state_->sharpenBundled);
    }
    // The bar weighs what the retouching stages have left to do, as the caches stand now.
    run->healWeight = exportHealWeight(*this, run->job);
    run->denoiseWeight = exportDenoiseWeight(*this, run->job, run->decodeURL, run->analysisOptions, run->decodedImage);
    run->sharpenWeight = exportSharpenWeight(*this, run->job, run->filmType);
    run->meter.setStageWeights(run->healWeight, run->denoiseWeight, run->sharpenWeight);
    run->renderRecipe = recipe;
    run->currentImage = run->decodedImage;

    const auto byHealModel = [](const brisane::HealSpot& spot) { return brisane::HealCompositor::isMLEngine(spot.engine); };
    if (std::ranges::any_of(recipe.spots, byHealModel))
        co_await awaitLoad(state_->healModelLoadTask);
}

}  // namespace quessel
