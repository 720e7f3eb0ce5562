// Segmentation requests from the render pass. A request never waits: it works out what the
// frame's masks still need, leaves a running task alone when that task already does the same
// work, and otherwise replaces it with at most one new task. The frame's scene analysis is one
// shared task that requests and exports of the same frame and key join.

#include <algorithm>
#include <memory>
#include <optional>

#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationRun.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

namespace quessel {

namespace {

// The keys of every component that needs segmentation and is neither people nor object.
std::unordered_set<EditorSegmentationKey> neededKeys(const brisane::NegativeConversionRecipe& recipe)
{
    // No cache is consulted: a key counts as needed even when its bitmap is already stored.
    // Components with equal keys count once.
    std::unordered_set<EditorSegmentationKey> keys;
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components)
            if (brisane::needsSegmentation(component.kind) && !isPeopleOrObject(component.kind))
                keys.insert(EditorSegmentationKey::forComponent(component));
    return keys;
}

bool anyNeedsSceneFeed(const std::unordered_set<EditorSegmentationKey>& keys)
{
    return std::ranges::any_of(keys, [](const EditorSegmentationKey& key) { return key.needsSceneFeed(); });
}

// The cached mask of a people or object component may stand for a new replay.
bool semanticEntrySatisfies(const WorkspaceModel::SemanticMaskCacheEntry& entry, const brisane::MaskComponent& component,
                            const brisane::NegativeConversionRecipe& recipe, bool forExport)
{
    // The preview accepts a mask whose detector failed, which keeps it from running the detector
    // again at every render; an export asks for another try.
    if (forExport && entry.couldNotRun)
        return false;
    return semanticEntryIsCurrent(entry, component, recipe);
}

// A positive can be made: the scan is one already, or the film type is known from an analysis.
bool positiveCanBeMade(brisane::ConversionStage stage, const brisane::NegativeAutoAnalysis* analysis,
                       brisane::FilmType filmType)
{
    // The film type alone is not enough: outside the identity stage a missing analysis also means
    // no positive.
    return stage == brisane::ConversionStage::identity || (analysis && filmType != brisane::FilmType::automatic);
}

}  // namespace

// Collects what the recipe asks for, then takes away what the caches already answer; it starts
// nothing. Despite its name, `reusingSemanticCache` governs the subject and scene bitmaps as well:
// when it is false, everything the recipe needs is requested.
WorkspaceModel::SegmentationRequest WorkspaceModel::segmentationRequest(const brisane::Uuid& frame,
                                                                        const brisane::NegativeConversionRecipe& recipe,
                                                                        bool reusingSemanticCache, bool forExport) const
{
    SegmentationRequest request;
    const auto cachedMasks = state_->semanticMaskCache.find(frame);
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components) {
            if (!brisane::needsSegmentation(component.kind))
                continue;
            if (!isPeopleOrObject(component.kind)) {
                request.keys.insert(EditorSegmentationKey::forComponent(component));
                continue;
            }
            if (reusingSemanticCache && cachedMasks != state_->semanticMaskCache.end()) {
                const auto entry = cachedMasks->second.find(component.id);
                if (entry != cachedMasks->second.end() && semanticEntrySatisfies(entry->second, component, recipe, forExport))
                    continue;
            }
            // People and object work is listed per component, not merged by key, because its
            // results are cached under the component's id.
            request.semantic.push_back({component.id, brisane::SemanticMaskReplayKey(component)});
        }
    if (reusingSemanticCache) {
        if (const auto images = state_->segmentationCache.find(frame); images != state_->segmentationCache.end()) {
            const auto failures = state_->segmentationCouldNotRun.find(frame);
            // A cached image settles its key even when it is all zero. With keys {subject, sky}
            // and a cached sky that has a failure record, the preview asks for {subject} and an
            // export for {subject, sky}.
            for (const auto& [key, image] : images->second) {
                const bool failed = forExport && failures != state_->segmentationCouldNotRun.end()
                                    && failures->second.contains(key);
                if (!failed)
                    request.keys.erase(key);
            }
        }
    }
    // A fixed order keeps the comparison with the running task's request from depending on how the
    // layers happen to list their components.
    sortSemanticWork(request.semantic);
    request.personRegionRotationDegrees = orientedRotationDegrees(recipe);
    return request;
}

void WorkspaceModel::cancelSupersededSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe)
{
    const std::unordered_set<EditorSegmentationKey> needed = neededKeys(recipe);
    // The task is stopped here only when none of its work is wanted any more: one key still
    // needed, or any people or object work, keeps it running. A task with {subject, sky} survives
    // a recipe that now needs only sky.
    if (state_->segmentationTask && state_->segmentationTask->jobID == frame
        && state_->segmentationTask->request.semantic.empty()
        && std::ranges::none_of(state_->segmentationTask->request.keys,
                                [&](const EditorSegmentationKey& key) { return needed.contains(key); })) {
        state_->segmentationTask->task.cancel();
        setSegmentationTask(std::nullopt);
        setSegmentationRunning(false);
    }
    // Comes second because the step above may have just cleared the segmentation task. While a
    // segmentation task of any frame runs, or a mask export is being prepared, the scene analysis
    // stays, since either may be waiting for it.
    if (!state_->segmentationTask && state_->maskExportPreparationCount == 0 && !anyNeedsSceneFeed(needed)
        && state_->sceneAnalysisTask && state_->sceneAnalysisTask->jobID == frame) {
        state_->sceneAnalysisTask->task.cancel();
        setSceneAnalysisTask(std::nullopt);
    }
}

// Gives null both when the frame has no entry and when its entry was made for another key; the
// outdated entry stays until a new analysis replaces it.
SceneAnalysisResult WorkspaceModel::cachedSceneAnalysis(const brisane::Uuid& frame, const SceneAnalysisKey& key) const
{
    const auto entry = state_->sceneAnalysisCache.find(frame);
    if (entry == state_->sceneAnalysisCache.end() || !(entry->second.key == key))
        return nullptr;
    return entry->second.result;
}

// With `shared` the caller joins the recorded task if frame and key both match, or starts one and
// records it. Without `shared` it gets a task of its own, and the record is neither read nor
// changed.
std::shared_ptr<SharedSceneAnalysis> WorkspaceModel::sceneAnalysisTask(const brisane::Uuid& frame,
                                                                       const SceneAnalysisKey& key,
                                                                       const brisane::Image& positive, bool shared)
{
    const std::optional<SceneAnalysisTaskRecord>& running = state_->sceneAnalysisTask;
    if (shared && running && running->jobID == frame && running->key == key && running->producer)
        return running->producer;
    // The task and the callers hold the producer together, so a pass can still wait on it after
    // the record has been cleared.
    auto producer = std::make_shared<SharedSceneAnalysis>();
    Task<SceneAnalysisResult> task =
        tasks_->start(runSharedSceneAnalysis(environment_->segmentation, positive, key, producer));
    if (shared)
        setSceneAnalysisTask(SceneAnalysisTaskRecord{frame, key, task, producer});
    return producer;
}

void WorkspaceModel::requestSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe)
{
    if (state_->isSettlingForTermination)
        return;
    // Done before the early returns below, so that a recipe which has lost its masks still stops
    // the work they had started.
    cancelSupersededSegmentation(frame, recipe);
    const int rotation = orientedRotationDegrees(recipe);
    noteSceneAnalysisRotation(frame, rotation);

    const auto analysisEntry = state_->analyses.find(frame);
    const brisane::NegativeAutoAnalysis* analysis =
        analysisEntry == state_->analyses.end() ? nullptr : &analysisEntry->second;
    const brisane::FilmType filmType = effectiveFilmType(recipe, analysis);
    // `runSegmentation` records a failure for the frame and rotation when it gets no upright
    // positive. Checking that here keeps each render pass from repeating the same attempt.
    const bool sceneAllowed =
        positiveCanBeMade(recipe.conversionStage, analysis, filmType) && !sceneFeedFailed(frame, rotation);

    SegmentationRequest request = segmentationRequest(frame, recipe, true, false);
    // Only keys that need the scene feed go; subject keys and people and object work are still
    // requested.
    if (!sceneAllowed)
        std::erase_if(request.keys, [](const EditorSegmentationKey& key) { return key.needsSceneFeed(); });
    // A running task is not cancelled on this path; it may finish and publish.
    if (request.keys.empty() && request.semantic.empty())
        return;
    const auto proxy = state_->proxySources.find(frame);
    if (proxy == state_->proxySources.end() || proxy->second.isNull())
        return;
    // Both sides are compared after the scene keys were filtered, as the record stores the
    // filtered request. Without this test, each render pass would cancel the task and start it
    // again.
    if (state_->segmentationTask && state_->segmentationTask->jobID == frame && state_->segmentationTask->request == request)
        return;  // the running task does this very work
    // There is one segmentation task for the whole model, so a task of another frame is replaced
    // too. The cancelled run returns before it publishes or clears the record, and so cannot
    // remove its successor's.
    if (state_->segmentationTask) {
        state_->segmentationTask->task.cancel();
        setSegmentationTask(std::nullopt);
        setSegmentationRunning(false);
    }
    // This holds back subject, people and object work as well, not just scene keys. The old task
    // is already cancelled by now, so nothing runs until a later request.
    if (recipe.conversionStage != brisane::ConversionStage::identity && filmType == brisane::FilmType::automatic)
        return;  // no positive until the film type is known; the next pass asks again

    // The run gets copies of the state it needs, since the model may change while the task waits
    // for the worker or the lane.
    SegmentationRunInputs inputs;
    inputs.frame = frame;
    inputs.proxy = proxy->second;
    inputs.stage = recipe.conversionStage;
    if (analysis)
        inputs.analysis = *analysis;
    inputs.filmType = filmType;
    inputs.orientedRotationDegrees = rotation;
    // Taken from the filtered request, not from the recipe: a recipe with a sky mask whose bitmap
    // is cached does not need the feed.
    inputs.sceneFeedNeeded = anyNeedsSceneFeed(request.keys);
    inputs.sceneKey = sceneAnalysisKeyFor(sceneSourceGeneration(frame), proxy->second, rotation);
    if (inputs.sceneFeedNeeded)
        inputs.cachedSceneAnalysis = cachedSceneAnalysis(frame, inputs.sceneKey);
    // Worked out before `inputs` is moved into the task. It is false when the cache already holds
    // the analysis.
    const bool sceneAnalysisExpected = inputs.sceneFeedNeeded && !inputs.cachedSceneAnalysis;
    // A copy, because the record below takes the request itself for later comparison.
    inputs.request = request;

    Task<void> task = tasks_->start(runSegmentation(std::move(inputs)));
    setSegmentationRunning(true);
    setSegmentationTask(SegmentationTaskRecord{frame, std::move(request), task});
    startSceneAnalysisProgress(sceneAnalysisExpected);
}

}  // namespace quessel
