// Publication of a finished segmentation pass, on the main thread. The scene analysis enters the
// frame's cache only while its key is still the frame's; scene keys are held back when their
// analysis was cancelled or made for another key; a scene key whose model was unavailable is
// tried once more before its bitmap is kept. People and object masks and person-region analyses
// are published whatever happened to the scene.

#include <optional>
#include <vector>

#include "Brisane/model/MaskBitmap.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationResult.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

// A null analysis has no status, so a pass with no scene analysis at hand counts neither as
// cancelled nor as unavailable.
bool hasStatus(const SharedSceneAnalysisResult& analysis, RVSceneModelStatus::Case status)
{
    return analysis && analysis->modelStatus.statusCase() == status;
}

// A key without an outcome entry gives false and is stored like any other; true guarantees that
// `outcomes.at(key)` finds an entry later.
bool isUnavailableOutcome(const SegmentationResult& result, const EditorSegmentationKey& key)
{
    const auto outcome = result.outcomes.find(key);
    return outcome != result.outcomes.end()
           && std::holds_alternative<EditorSegmentationOutcome::Unavailable>(outcome->second.value);
}

}  // namespace

void WorkspaceModel::publishSceneAnalysis(const SegmentationResult& result, const brisane::Uuid& frame)
{
    if (!result.sceneAnalysisKey || !result.sceneAnalysis)
        return;
    const SceneAnalysisKey& key = *result.sceneAnalysisKey;
    // The record goes only when it names this frame and this key, so a task since started for
    // another frame or key keeps its record.
    auto releaseSharedTask = [&] {
        if (state_->sceneAnalysisTask && state_->sceneAnalysisTask->jobID == frame && state_->sceneAnalysisTask->key == key)
            setSceneAnalysisTask(std::nullopt);  // it has delivered its result: not cancelled
    };
    switch (result.sceneAnalysis->modelStatus.statusCase()) {
    // The record must go although nothing is cached: `sceneAnalysisTask` would otherwise hand the
    // finished producer to the next request with the same key, and the second try would get the
    // same answer.
    case RVSceneModelStatus::Case::unavailable:
        releaseSharedTask();
        return;
    case RVSceneModelStatus::Case::cancelled:
        return;
    case RVSceneModelStatus::Case::available: {
        // The frame's key is read afresh because the frame may have changed while the pass ran: an
        // analysis made for rotation 0 is dropped when the key now says 90.
        const std::optional<SceneAnalysisKey> current = sceneAnalysisKey(frame);
        if (!current || !(*current == key))
            return;
        // One entry a frame: this replaces an entry made for an older key, and
        // `cachedSceneAnalysis` compares the stored key before it hands the result out.
        modifySceneAnalysisCache([&](SceneAnalysesByFrame& cache) {
            cache.insert_or_assign(frame, SceneAnalysisCacheEntry{key, result.sceneAnalysis});
        });
        releaseSharedTask();
        return;
    }
    }
}

// Sorts the result's keys into three groups before it writes: keys held back change no cache,
// retried keys lose their bitmap and gain a mark, stored keys replace what the caches hold.
void WorkspaceModel::publishSegmentationResult(const SegmentationResult& result, const brisane::Uuid& frame)
{
    const bool sceneCancelled = hasStatus(result.sceneAnalysis, RVSceneModelStatus::Case::cancelled);
    const bool sceneUnavailable = hasStatus(result.sceneAnalysis, RVSceneModelStatus::Case::unavailable);
    // A result without a scene key has nothing that could be out of date, so it counts as current.
    bool sceneKeyCurrent = true;
    if (result.sceneAnalysisKey) {
        const std::optional<SceneAnalysisKey> current = sceneAnalysisKey(frame);
        sceneKeyCurrent = current && *current == *result.sceneAnalysisKey;
    }

    std::vector<EditorSegmentationKey> stored;
    std::vector<EditorSegmentationKey> retried;
    for (const auto& [key, bitmap] : result.keys) {
        if (key.needsSceneFeed() && (sceneCancelled || !sceneKeyCurrent))
            continue;
        if (sceneUnavailable && key.needsSceneFeed() && isUnavailableOutcome(result, key)) {
            // The mark decides between the two tries. First unavailable pass: no mark, so the key
            // is marked and left without a bitmap. Second one: the mark is found, the bitmap is
            // stored, and preview requests stop asking for the key.
            const auto marks = state_->segmentationUnavailableRetries.find(frame);
            const bool retriedBefore = marks != state_->segmentationUnavailableRetries.end() && marks->second.contains(key);
            if (!retriedBefore) {
                retried.push_back(key);
                continue;
            }
        }
        stored.push_back(key);
    }

    if (!retried.empty()) {
        modifySegmentationOutcomes([&](SegmentationOutcomesByFrame& outcomes) {
            for (const EditorSegmentationKey& key : retried)
                outcomes[frame].insert_or_assign(key, result.outcomes.at(key));
        });
        modifySegmentationUnavailableRetries([&](SegmentationKeySetsByFrame& marks) {
            for (const EditorSegmentationKey& key : retried)
                marks[frame].insert(key);
        });
        // The bitmap stays missing, so the next render pass asks for the key again.
        modifySegmentationCache([&](SegmentationImagesByFrame& cache) {
            // An older bitmap has to go too, since `segmentationRequest` drops a key that has a
            // cached image. The lookup uses `find` so that no empty entry is made for the frame.
            if (auto entry = cache.find(frame); entry != cache.end())
                for (const EditorSegmentationKey& key : retried)
                    entry->second.erase(key);
        });
        // A key without a bitmap must not stay listed as having an empty one.
        modifySegmentationEmptyKeys([&](SegmentationKeySetsByFrame& empty) {
            if (auto entry = empty.find(frame); entry != empty.end())
                for (const EditorSegmentationKey& key : retried)
                    entry->second.erase(key);
        });
    }

    if (!stored.empty()) {
        modifySegmentationCache([&](SegmentationImagesByFrame& cache) {
            for (const EditorSegmentationKey& key : stored)
                cache[frame].insert_or_assign(key, result.keys.at(key));
        });
        // Written both ways, so a key whose mask was all zero last time loses its mark once a pass
        // finds something.
        modifySegmentationEmptyKeys([&](SegmentationKeySetsByFrame& empty) {
            auto& keys = empty[frame];
            for (const EditorSegmentationKey& key : stored) {
                if (brisane::MaskBitmap::isEmpty(result.keys.at(key)))
                    keys.insert(key);
                else
                    keys.erase(key);
            }
        });
        // Not each key has an outcome: `writeSubjectKey` records none. For such a key the existing
        // entry, if there is one, is left as it was.
        modifySegmentationOutcomes([&](SegmentationOutcomesByFrame& outcomes) {
            for (const EditorSegmentationKey& key : stored)
                if (const auto outcome = result.outcomes.find(key); outcome != result.outcomes.end())
                    outcomes[frame].insert_or_assign(key, outcome->second);
        });
        // A success erases the earlier failure; an export request would otherwise go on treating
        // the cached bitmap as failed and compute it again.
        modifySegmentationCouldNotRun([&](SegmentationFailuresByFrame& failures) {
            auto& entries = failures[frame];
            for (const EditorSegmentationKey& key : stored) {
                if (const auto failure = result.couldNotRun.find(key); failure != result.couldNotRun.end())
                    entries.insert_or_assign(key, failure->second);
                else
                    entries.erase(key);
            }
        });
    }

    // The entry keeps the replay key and rotation it was made with beside the mask, so that a
    // later request can tell whether it is still current; `couldNotRun` makes an export replay it.
    if (!result.semantic.empty())
        modifySemanticMaskCache([&](SemanticMasksByFrame& cache) {
            for (const auto& [componentID, semantic] : result.semantic)
                cache[frame].insert_or_assign(
                    componentID, SemanticMaskCacheEntry{semantic.key, semantic.personRegionRotationDegrees,
                                                        semantic.resolution.mask, semantic.resolution.status,
                                                        semantic.couldNotRun});
        });

    // Merged key by key, so analyses from earlier passes stay; `runSegmentation` hands the frame's
    // whole map to the next pass.
    if (!result.personRegionAnalyses.empty())
        modifyPersonRegionAnalysisCache([&](PersonRegionAnalysesByFrame& cache) {
            for (const auto& [key, analysis] : result.personRegionAnalyses)
                cache[frame].insert_or_assign(key, analysis);
        });
}

}  // namespace quessel
