// Which source image and orientation the frame's scene analysis belongs to. A scene analysis, and
// the sky and scene-class masks cut from it, are only good for the source generation and the
// oriented rotation they were made under: a new rotation drops them, and a failure to feed the
// analysis is remembered only for the generation and rotation it happened under.

#include <algorithm>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Image.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

// Removes `keys` from the frame's entry of one per-key store, when it has one.
template <typename Store>
void eraseKeys(Store& store, const brisane::Uuid& frame, const std::vector<EditorSegmentationKey>& keys)
{
    // A frame without an entry is left without one, and an entry emptied here stays in the store.
    // Works for sets and maps alike, since both erase by key.
    const auto entry = store.find(frame);
    if (entry == store.end())
        return;
    for (const EditorSegmentationKey& key : keys)
        entry->second.erase(key);
}

}  // namespace

// The generation is made at the first request and then kept until invalidateSceneAnalysis replaces
// it. Asking for it can therefore write to the state, which is why the callers that need it are
// not const either.
brisane::Uuid WorkspaceModel::sceneSourceGeneration(const brisane::Uuid& frame)
{
    if (const auto known = state_->sceneSourceGenerations.find(frame); known != state_->sceneSourceGenerations.end())
        return known->second;
    const brisane::Uuid generation = brisane::Uuid::random();
    modifySceneSourceGenerations([&](GenerationsByFrame& generations) { generations[frame] = generation; });
    return generation;
}

int WorkspaceModel::displayRotationDegrees(const brisane::Uuid& frame) const
{
    const brisane::NegativeConversionJob* found = job(frame);
    return found ? orientedRotationDegrees(found->recipe) : 0;
}

// The proxy is looked up first, so a frame without one gets no key and no generation is made for
// it. The key joins generation, proxy and rotation, so a change of generation gives the frame a
// different key.
std::optional<SceneAnalysisKey> WorkspaceModel::sceneAnalysisKey(const brisane::Uuid& frame)
{
    const auto proxy = state_->proxySources.find(frame);
    if (proxy == state_->proxySources.end())
        return std::nullopt;
    return sceneAnalysisKeyFor(sceneSourceGeneration(frame), proxy->second, displayRotationDegrees(frame));
}

// A failure counts only while both its generation and its reduced rotation still match. One
// recorded at -90 degrees also answers for 270, but not for 0; after an invalidation it no longer
// answers at all.
bool WorkspaceModel::sceneFeedFailed(const brisane::Uuid& frame, std::int64_t rotationDegrees)
{
    const auto failure = state_->sceneFeedFailures.find(frame);
    if (failure == state_->sceneFeedFailures.end())
        return false;
    const SceneFeedFailure recorded = failure->second;  // the generation below may be made now
    return recorded.generation == sceneSourceGeneration(frame) &&
           recorded.rotationDegrees == reducedRotationDegrees(rotationDegrees);
}

// Keeps one failure per frame: a later one overwrites the earlier, whatever rotation that was
// recorded under.
void WorkspaceModel::recordSceneFeedFailure(const brisane::Uuid& frame, std::int64_t rotationDegrees)
{
    const SceneFeedFailure failure{sceneSourceGeneration(frame), reducedRotationDegrees(rotationDegrees)};
    modifySceneFeedFailures([&](SceneFeedFailuresByFrame& failures) { failures.insert_or_assign(frame, failure); });
}

// Remembers the rotation last asked for and drops the frame's scene work when it changes. The
// first request only records it, as there is no earlier rotation to differ from. Going from 0 to
// 360 changes nothing, because both reduce to 0; going from 0 to 90 invalidates.
void WorkspaceModel::noteSceneAnalysisRotation(const brisane::Uuid& frame, std::int64_t rotationDegrees)
{
    const int rotation = reducedRotationDegrees(rotationDegrees);
    const auto stored = state_->sceneAnalysisRotations.find(frame);
    if (stored != state_->sceneAnalysisRotations.end() && stored->second == rotation)
        return;
    // Must be read before the store is modified, since the insertion may leave the iterator
    // invalid.
    const bool firstRequest = stored == state_->sceneAnalysisRotations.end();
    modifySceneAnalysisRotations([&](RotationsByFrame& rotations) { rotations.insert_or_assign(frame, rotation); });
    if (firstRequest)
        return;
    modifySceneFeedFailures([&](SceneFeedFailuresByFrame& failures) { failures.erase(frame); });
    invalidateSceneAnalysis(frame);
}

// Drops whatever depends on the frame's scene analysis: the cached result, the running tasks, the
// masks cut from it and the recorded failure. Masks whose keys need no scene feed stay cached. The
// frame then gets a new generation, so keys made earlier no longer match.
void WorkspaceModel::invalidateSceneAnalysis(const brisane::Uuid& frame)
{
    modifySceneAnalysisCache([&](SceneAnalysesByFrame& cache) { cache.erase(frame); });
    if (state_->sceneAnalysisTask && state_->sceneAnalysisTask->jobID == frame) {
        // An export preparing its masks may be waiting on it: then it runs on, only forgotten.
        if (state_->maskExportPreparationCount == 0)
            state_->sceneAnalysisTask->task.cancel();
        // Cleared even when the task runs on for an export, so the model no longer counts it as
        // the current analysis.
        setSceneAnalysisTask(std::nullopt);
    }
    if (state_->segmentationTask && state_->segmentationTask->jobID == frame) {
        const auto& keys = state_->segmentationTask->request.keys;
        // One key that needs the scene feed is enough to cancel the whole pass, including its
        // other keys. A pass without such a key runs on undisturbed.
        if (std::any_of(keys.begin(), keys.end(), [](const EditorSegmentationKey& key) { return key.needsSceneFeed(); })) {
            state_->segmentationTask->task.cancel();
            setSegmentationTask(std::nullopt);
            // The progress ticker treats this flag as work in hand, so leaving it set would keep
            // the estimate on screen after the cancellation.
            setSegmentationRunning(false);
        }
    }
    // Gathered before anything is erased, because erasing from the image store while looping over
    // it would break the iteration. The same list then clears all five stores, so no outcome or
    // retry mark outlives its image.
    std::vector<EditorSegmentationKey> sceneKeys;
    if (const auto images = state_->segmentationCache.find(frame); images != state_->segmentationCache.end())
        for (const auto& [key, image] : images->second)
            if (key.needsSceneFeed())
                sceneKeys.push_back(key);
    if (!sceneKeys.empty()) {
        modifySegmentationCache([&](SegmentationImagesByFrame& store) { eraseKeys(store, frame, sceneKeys); });
        modifySegmentationEmptyKeys([&](SegmentationKeySetsByFrame& store) { eraseKeys(store, frame, sceneKeys); });
        modifySegmentationOutcomes([&](SegmentationOutcomesByFrame& store) { eraseKeys(store, frame, sceneKeys); });
        modifySegmentationUnavailableRetries(
            [&](SegmentationKeySetsByFrame& store) { eraseKeys(store, frame, sceneKeys); });
        modifySegmentationCouldNotRun([&](SegmentationFailuresByFrame& store) { eraseKeys(store, frame, sceneKeys); });
    }
    // Replaced rather than erased, so the next key is built on a value that differs from the old
    // one.
    modifySceneSourceGenerations([&](GenerationsByFrame& generations) {
        generations.insert_or_assign(frame, brisane::Uuid::random());
    });
    modifySceneFeedFailures([&](SceneFeedFailuresByFrame& failures) { failures.erase(frame); });
}

// Looks only at the active frame and at the key without tokens; an empty result for a key with
// tokens does not count. Without an active frame the answer is false.
bool WorkspaceModel::isSegmentationKnownEmpty(brisane::MaskKind kind) const
{
    if (!state_->activeJobID)
        return false;
    const auto empty = state_->segmentationEmptyKeys.find(*state_->activeJobID);
    return empty != state_->segmentationEmptyKeys.end() && empty->second.contains(EditorSegmentationKey{kind, {}});
}

}  // namespace quessel
