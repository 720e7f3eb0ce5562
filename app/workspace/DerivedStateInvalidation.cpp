// Dropping a frame's derived state once it is stale, so that the next render pass recomputes
// it. Per-frame state has three shapes, each treated the same way everywhere: maps keyed by the
// frame lose the frame's entry; single-slot caches and task slots are cleared only when they
// hold this frame (tasks asked to cancel first, never awaited); views of the active frame are
// cleared only when this frame is active. Other frames' state is never touched.

#include <algorithm>

#include "Brisane/io/InputSourceSelection.h"
#include "app/workspace/FrameSlot.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"

namespace quessel {

namespace {

// Whether the heal model made this repair: an engine is named and it is not the donor copy.
bool isHealModelEngine(const std::optional<std::string>& engine)
{
    return engine && *engine != brisane::HealSpot::donorLevelEngine;
}

// Whether the frame's healed source depends on the heal model, whose result may change with
// anything the analysis changes.
bool hasHealModelSpot(const brisane::NegativeConversionRecipe& recipe)
{
    return std::any_of(recipe.spots.begin(), recipe.spots.end(),
                       [](const brisane::HealSpot& spot) { return isHealModelEngine(spot.engine); });
}

template <typename Slot>
bool keyHolds(const std::optional<Slot>& slot, const brisane::Uuid& frame)
{
    return slot && slot->key.jobID == frame;
}

}  // namespace

void WorkspaceModel::invalidateDerivedState(const brisane::Uuid& frame, bool sourceChanged)
{
    const std::optional<std::size_t> index = jobIndex(frame);
    // 1. Healed and denoised images depend on the analysis only through the heal model.
    const bool healAffected = index && hasHealModelSpot(state_->jobs[*index].recipe) ? true : sourceChanged;

    // 2. The analyses.
    modifyAnalyses([&](AnalysesByFrame& analyses) { analyses.erase(frame); });
    refreshClippedChannelNotice();
    modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys.erase(frame); });
    modifyThumbnailAnalyses([&](AnalysesByFrame& analyses) { analyses.erase(frame); });
    modifyThumbnailAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys.erase(frame); });

    if (index) {
        // 3. The stored thumbnail analyses of the file the frame decodes.
        const brisane::NegativeConversionJob& job = state_->jobs[*index];
        forgetStoredThumbnailAnalyses(brisane::qsSourceURL(job, job.recipe.qsInputSource),
                                      *state_->queueThumbnailAnalysisStore);
        // 4. The recipe's record of its last analysis; written (and saved) only when present.
        const brisane::NegativeConversionRecipe& recipe = job.recipe;
        if (recipe.qsResolvedInputSource || recipe.qsAnalysisVersion || recipe.qsFilmTypeDetection) {
            const std::size_t at = *index;
            modifyJobs([at](FrameList& jobs) { jobs[at].recipe.qsResolvedInputSource.reset(); });
            modifyJobs([at](FrameList& jobs) { jobs[at].recipe.qsAnalysisVersion.reset(); });
            modifyJobs([at](FrameList& jobs) { jobs[at].recipe.qsFilmTypeDetection.reset(); });
            scheduleWorkspaceSave();
        }
    }

    // 5. The rendered positive and the queue positive's record; the positive stays shown until
    //    it is rendered again.
    modifyRenderedPreviews([&](ImagesByFrame& previews) { previews.erase(frame); });
    modifyDenoisePreviewFrameJobIDs([&](FrameIDSet& frames) { frames.erase(frame); });
    modifyPositiveThumbnailRecipes([&](RecipesByFrame& recipes) { recipes.erase(frame); });
    if (auto task = state_->positiveThumbnailTasks.find(frame); task != state_->positiveThumbnailTasks.end()) {
        task->second.cancel();
        modifyPositiveThumbnailTasks([&](TasksByFrame& tasks) { tasks.erase(frame); });
    }

    // 6. The decoded sources, only when the file changed.
    if (sourceChanged) {
        modifySourcePreviews([&](ImagesByFrame& previews) { previews.erase(frame); });
        modifySourcePreviewURLs([&](URLsByFrame& urls) { urls.erase(frame); });
        modifyProxySources([&](ImagesByFrame& sources) { sources.erase(frame); });
        modifyDisplaySourcePreviews([&](ImagesByFrame& previews) { previews.erase(frame); });
        modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms.erase(frame); });
        modifyPreviewLRU([&](FrameIDList& frames) { std::erase(frames, frame); });
    }

    // 7. Retouching.
    if (healAffected) {
        if (slotHoldsFrame(state_->healedFullCache, frame))
            setHealedFullCache(std::nullopt);
        if (slotHoldsFrame(state_->healedProxyCache, frame))
            setHealedProxyCache(std::nullopt);
        invalidateDenoiseState(frame);
        invalidateLoupeTiles(frame);
    } else {
        invalidateLoupeSharpenedTile(frame);
    }

    // 8.
    invalidateSharpenState(frame);
    invalidateSegmentationState(frame);

    // 9. The views of the active frame.
    if (state_->activeJobID == frame) {
        setHistogram(std::nullopt);
        if (!state_->maskOverlayImage.isNull())
            setMaskOverlayImage(brisane::Image());
    }
}

void WorkspaceModel::invalidateDenoiseState(const brisane::Uuid& frame)
{
    if (slotHoldsFrame(state_->denoisedFullCache, frame))
        setDenoisedFullCache(std::nullopt);
    if (slotHoldsFrame(state_->denoisedProxyCache, frame))
        setDenoisedProxyCache(std::nullopt);
    if (slotHoldsFrame(state_->blendedFullCache, frame))
        setBlendedFullCache(std::nullopt);
    if (slotHoldsFrame(state_->blendedProxyCache, frame))
        setBlendedProxyCache(std::nullopt);

    bool droppedFullTask = false;
    if (slotHoldsFrame(state_->denoiseFullTask, frame)) {
        state_->denoiseFullTask->task.cancel();
        setDenoiseFullTask(std::nullopt);
        setDenoiseFullProgress(std::nullopt);
        setDenoiseLocalizedProgress(std::nullopt);
        droppedFullTask = true;
    }
    if (slotHoldsFrame(state_->denoiseProxyTask, frame)) {
        state_->denoiseProxyTask->task.cancel();
        setDenoiseProxyTask(std::nullopt);
    }

    if (slotHoldsFrame(state_->denoiseFullLocalFailure, frame))
        setDenoiseFullLocalFailure(std::nullopt);
    if (slotHoldsFrame(state_->denoiseFullWalkFailure, frame))
        setDenoiseFullWalkFailure(std::nullopt);
    if (slotHoldsFrame(state_->denoiseProxyLocalFailure, frame))
        setDenoiseProxyLocalFailure(std::nullopt);

    // A denoise preview of the active frame waited for that task: it renders again without it.
    if (droppedFullTask)
        rerenderDenoisePreviewFrame(frame);
}

void WorkspaceModel::invalidateSharpenState(const brisane::Uuid& frame)
{
    if (keyHolds(state_->sharpenedFullCache, frame))
        setSharpenedFullCache(std::nullopt);
    if (keyHolds(state_->sharpenBlendedFullCache, frame))
        setSharpenBlendedFullCache(std::nullopt);
    if (state_->sharpenFullFailure && state_->sharpenFullFailure->jobID == frame)
        setSharpenFullFailure(std::nullopt);
    if (keyHolds(state_->sharpenFullTask, frame)) {
        state_->sharpenFullTask->task.cancel();
        setSharpenFullTask(std::nullopt);
        setSharpenFullProgress(std::nullopt);
    }
}

void WorkspaceModel::invalidateLoupeTiles(const brisane::Uuid& frame)
{
    if (keyHolds(state_->loupeDenoisedTile, frame))
        setLoupeDenoisedTile(std::nullopt);
    invalidateLoupeSharpenedTile(frame);
}

void WorkspaceModel::invalidateLoupeSharpenedTile(const brisane::Uuid& frame)
{
    const auto& sharpened = state_->loupeSharpenedTile;
    if (sharpened && sharpened->key.tile.jobID == frame)
        setLoupeSharpenedTile(std::nullopt);
    if (state_->activeJobID == frame && !state_->loupeImage.isNull())
        setLoupeImage(brisane::Image());
}

void WorkspaceModel::invalidateSegmentationState(const brisane::Uuid& frame)
{
    // 1.
    modifySegmentationCache([&](SegmentationImagesByFrame& cache) { cache.erase(frame); });
    modifySemanticMaskCache([&](SemanticMasksByFrame& cache) { cache.erase(frame); });
    modifyPersonRegionAnalysisCache([&](PersonRegionAnalysesByFrame& cache) { cache.erase(frame); });
    modifySegmentationEmptyKeys([&](SegmentationKeySetsByFrame& keys) { keys.erase(frame); });
    modifySegmentationOutcomes([&](SegmentationOutcomesByFrame& outcomes) { outcomes.erase(frame); });
    modifySegmentationCouldNotRun([&](SegmentationFailuresByFrame& failures) { failures.erase(frame); });
    modifySegmentationUnavailableRetries([&](SegmentationKeySetsByFrame& keys) { keys.erase(frame); });
    // 2.
    if (slotHoldsFrame(state_->segmentationTask, frame)) {
        state_->segmentationTask->task.cancel();
        setSegmentationTask(std::nullopt);
        setSegmentationRunning(false);
    }
    // 3 and 4. A scene analysis that masks for an export wait on keeps running; its slot is
    //    cleared all the same, so its result is not published for the stale source.
    modifySceneAnalysisCache([&](SceneAnalysesByFrame& cache) { cache.erase(frame); });
    if (slotHoldsFrame(state_->sceneAnalysisTask, frame)) {
        if (state_->maskExportPreparationCount == 0)
            state_->sceneAnalysisTask->task.cancel();
        setSceneAnalysisTask(std::nullopt);
    }
    // 5. A new generation: scene keys made for the old source no longer match.
    modifySceneSourceGenerations([&](GenerationsByFrame& generations) {
        generations.insert_or_assign(frame, brisane::Uuid::random());
    });
    // 6.
    modifySceneAnalysisRotations([&](RotationsByFrame& rotations) { rotations.erase(frame); });
    modifySceneFeedFailures([&](SceneFeedFailuresByFrame& failures) { failures.erase(frame); });
}

void WorkspaceModel::forgetStoredThumbnailAnalyses(const std::filesystem::path& file,
                                                   ThumbnailAnalysisStorePort& store)
{
    store.removeEntries(file);  // the store matches the file's key prefix itself
}

WorkspaceModel::SharpenInputKey WorkspaceModel::sharpenInputKey(const brisane::Uuid& frame,
                                                                const brisane::NegativeConversionRecipe& recipe,
                                                                brisane::FilmType filmType) const
{
    const bool denoiseLoaded = state_->denoisePass != nullptr;
    SharpenInputKey key;
    key.jobID = frame;
    key.spots = recipe.spots;
    key.denoiseAmount = denoiseLoaded ? recipe.denoiseAmount : 0;
    key.denoiseChromaOnly = denoiseLoaded && recipe.denoiseAmount != 0 ? recipe.denoiseChromaOnly : true;
    key.filmType = filmType;
    return key;
}

}  // namespace quessel
