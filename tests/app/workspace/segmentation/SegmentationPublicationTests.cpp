// Publication of segmentation results built by hand: under which key checks the scene analysis
// and the bitmaps enter the caches, the one retry of a scene key whose model was unavailable, the
// empty-keys set, outcomes and could-not-run records, people masks and person-region analyses.

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "app/platform/Tasks.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationResult.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using brisane::MaskKind;
using M = WorkspaceModel;
using Key = EditorSegmentationKey;
using Outcome = EditorSegmentationOutcome;

using test::analyseForAnHour;

const Key subject{MaskKind::subject, {}};
const Key sky{MaskKind::sky, {}};

// The component in the retry test copies these tokens, so its key equals this one and a cached
// water bitmap answers its request.
Key water()
{
    return {MaskKind::water, {RVSemanticMask::allTokens(MaskKind::water).at(0)}};
}

class SegmentationPublicationTest : public testing::Test {
protected:
    // The order matters: the frame needs a model, and the scene key is dereferenced unchecked, so
    // the proxy is put in place before the key is asked for.
    SegmentationPublicationTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().modifyProxySources([&](auto& images) { images[frame] = filledMask(8, 4, 128); });
        currentKey = *model().sceneAnalysisKey(frame);
    }
    // Runs pending work while the bench and the other members still exist, since members are
    // destroyed after this body.
    ~SegmentationPublicationTest() override { bench.scheduler.runUntilIdle(); }

    M& model() { return bench.model(); }
    // Fills in the scene part alone; a test adds the bitmaps, outcomes and people masks it is
    // about. Without a key the result counts as made for the frame's current state.
    SegmentationResult sceneResult(RVSceneModelStatus status, std::optional<RVSceneAnalysisKey> key = std::nullopt)
    {
        SegmentationResult result;
        result.sceneAnalysis = sceneOf(2, 1, {1, 1}, std::move(status));
        result.sceneAnalysisKey = key ? *key : currentKey;
        return result;
    }
    // The work lasts an hour of scheduler time, so it is still running when the test publishes.
    // The returned handle lets the test look at the task after the model has dropped its record.
    Task<SceneAnalysisResult> registerSharedTask(const RVSceneAnalysisKey& key)
    {
        Task<SceneAnalysisResult> task = model().tasks().start(analyseForAnHour());
        model().setSceneAnalysisTask(M::SceneAnalysisTaskRecord{frame, key, task, nullptr});
        return task;
    }
    // Both halves of a publication get the same result, the scene analysis first and the bitmaps
    // after it.
    void publish(const SegmentationResult& result)
    {
        model().publishSceneAnalysis(result, frame);
        model().publishSegmentationResult(result, frame);
    }
    // A frame without an entry counts as not cached, so a negative check does not throw.
    bool cached(const Key& key)
    {
        const auto entry = model().segmentationCache().find(frame);
        return entry != model().segmentationCache().end() && entry->second.contains(key);
    }
    bool known(const M::SegmentationKeySetsByFrame& sets, const Key& key)
    {
        const auto entry = sets.find(frame);
        return entry != sets.end() && entry->second.contains(key);
    }
    // Gives no value both for an unknown frame and for an unknown key, so a comparison with an
    // outcome fails instead of throwing.
    std::optional<Outcome> outcomeOf(const Key& key)
    {
        const auto entry = model().segmentationOutcomes().find(frame);
        if (entry == model().segmentationOutcomes().end() || !entry->second.contains(key))
            return std::nullopt;
        return entry->second.at(key);
    }

    ModelTestBench bench;
    brisane::Uuid frame;
    RVSceneAnalysisKey currentKey;
};

// Caching and releasing are decided separately: an unavailable model leaves nothing to cache but
// still releases the shared task, while a cancelled analysis and a stale key leave the record in
// place.
TEST_F(SegmentationPublicationTest, TheSceneAnalysisIsCachedAndItsTaskReleasedByItsStatusAndKey)
{
    RVSceneAnalysisKey stale = currentKey;
    // The fixture's proxy is 8 pixels wide, so a width of 99 cannot belong to the current key.
    stale.proxyWidth = 99;
    struct Case {
        const char* name;
        RVSceneModelStatus status;
        RVSceneAnalysisKey key;
        bool cachedAfter;
        bool released;
    };
    const Case cases[] = {
        {"available, current key", RVSceneModelStatus::available(), currentKey, true, true},
        {"available, stale key", RVSceneModelStatus::available(), stale, false, false},
        {"unavailable", RVSceneModelStatus::unavailable("no model"), currentKey, false, true},
        {"cancelled", RVSceneModelStatus::cancelled(), currentKey, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three of the cases use the current key, so an analysis left by the first would otherwise
        // be found by the later ones.
        model().setSceneAnalysisCache({});
        // Record and result share the case's key. In the stale case they therefore agree with each
        // other and differ from the model's current key alone.
        Task<SceneAnalysisResult> shared = registerSharedTask(c.key);
        const SegmentationResult result = sceneResult(c.status, c.key);

        model().publishSceneAnalysis(result, frame);

        EXPECT_EQ(model().cachedSceneAnalysis(frame, c.key) == result.sceneAnalysis, c.cachedAfter);
        EXPECT_EQ(!model().sceneAnalysisTask(), c.released);
        EXPECT_FALSE(shared.isCancelled());  // released, never cancelled
        // A released task still has its hour to run, and a kept record would be taken into the
        // next case, so both are ended here.
        shared.cancel();
        model().setSceneAnalysisTask(std::nullopt);
    }
}

// Sky and water come from the scene analysis, the subject and the people mask do not. All bitmaps
// are fully lit, so an empty mask cannot be the reason for holding one back.
TEST_F(SegmentationPublicationTest, ACancelledSceneAnalysisHoldsBackTheSceneKeysOnly)
{
    SegmentationResult result = sceneResult(RVSceneModelStatus::cancelled());
    result.keys = {{sky, filledMask(4, 1, 255)}, {water(), filledMask(4, 1, 255)}, {subject, filledMask(4, 1, 255)}};
    result.semantic[componentNumber(3)] = {peopleKey({0}), std::nullopt, {filledMask(4, 1, 9), SemanticReplayStatus::resolved},
                                           std::nullopt};

    publish(result);

    EXPECT_FALSE(cached(sky));
    EXPECT_FALSE(cached(water()));
    EXPECT_TRUE(cached(subject));
    EXPECT_TRUE(model().semanticMaskCache().at(frame).contains(componentNumber(3)));
}

TEST_F(SegmentationPublicationTest, SceneKeysOfAStaleSceneKeyAreNotPublished)
{
    RVSceneAnalysisKey stale = currentKey;
    // The status stays available, which leaves the differing key as the sole reason to refuse the
    // sky.
    stale.analysisVersion = "older";
    SegmentationResult result = sceneResult(RVSceneModelStatus::available(), stale);
    result.keys = {{sky, filledMask(4, 1, 255)}, {subject, filledMask(4, 1, 255)}};

    publish(result);

    EXPECT_FALSE(cached(sky));
    EXPECT_TRUE(cached(subject));
}

// An empty bitmap from a missing model is not stored at first, so that the key is asked for again.
// The second such result is stored, which stops the requests from repeating without end.
TEST_F(SegmentationPublicationTest, AnUnavailableSceneModelGivesAKeyOneRetryThenKeepsIt)
{
    const Outcome unavailable = Outcome::unavailable("The scene model is not installed.");
    auto run = [&] {
        SegmentationResult result = sceneResult(RVSceneModelStatus::unavailable("no model"));
        result.keys = {{water(), filledMask(4, 1, 0)}, {sky, filledMask(4, 1, 255)}};
        result.outcomes = {{water(), unavailable}, {sky, Outcome::present()}};
        publish(result);
    };
    // The recipe holds water alone, so the number of requested keys below tells directly whether
    // water is still wanted.
    brisane::NegativeConversionRecipe recipe;
    brisane::MaskComponent component;
    component.kind = MaskKind::water;
    component.semanticClassTokens = water().tokens;
    recipe.maskLayers.resize(1);
    recipe.maskLayers[0].components = {component};

    run();  // first: the outcome only
    EXPECT_EQ(outcomeOf(water()), unavailable);
    EXPECT_FALSE(cached(water()));
    EXPECT_TRUE(known(model().segmentationUnavailableRetries(), water()));
    EXPECT_TRUE(cached(sky));  // present despite the missing model: stored at once
    // With the caches reused and no export, the single key is the water one: its outcome is known,
    // but no bitmap is cached yet.
    EXPECT_EQ(model().segmentationRequest(frame, recipe, true, false).keys.size(), 1u);

    run();  // second: the bitmap with its outcome
    EXPECT_TRUE(cached(water()));
    // The stored bitmap is all zero, so its key joins the empty set, while the outcome still tells
    // that the model was missing.
    EXPECT_TRUE(known(model().segmentationEmptyKeys(), water()));
    EXPECT_EQ(outcomeOf(water()), unavailable);
    EXPECT_TRUE(model().segmentationRequest(frame, recipe, true, false).keys.empty());  // no third run
}

TEST_F(SegmentationPublicationTest, TheEmptyKeysFollowEachBitmap)
{
    SegmentationResult empty;
    empty.keys = {{subject, filledMask(4, 1, 0)}};
    publish(empty);
    EXPECT_TRUE(known(model().segmentationEmptyKeys(), subject));

    SegmentationResult found;
    // One lit pixel of four is enough for the key to leave the empty set.
    found.keys = {{subject, maskOf(4, 1, {0, 255, 0, 0})}};
    publish(found);
    EXPECT_FALSE(known(model().segmentationEmptyKeys(), subject));
    EXPECT_EQ(bytesOf(model().segmentationCache().at(frame).at(subject)), (Bytes{0, 255, 0, 0}));
}

TEST_F(SegmentationPublicationTest, AnOutcomeStaysWhenTheResultHasNoneWhileItsFailureGoes)
{
    SegmentationResult first;
    first.keys = {{subject, filledMask(4, 1, 0)}};
    first.outcomes = {{subject, Outcome::absent()}};
    first.couldNotRun = {{subject, M::MaskDetectorFailure::noPositive}};
    publish(first);
    EXPECT_EQ(model().segmentationCouldNotRun().at(frame).at(subject), M::MaskDetectorFailure::noPositive);

    SegmentationResult second;
    // This result names neither an outcome nor a failure for the key. The old outcome is kept,
    // whereas the old failure is erased because a bitmap has now arrived.
    second.keys = {{subject, filledMask(4, 1, 255)}};
    publish(second);

    EXPECT_EQ(outcomeOf(subject), Outcome::absent());
    // The frame's own entry must still exist, or at() would throw; just the subject's failure is
    // gone from it.
    EXPECT_FALSE(model().segmentationCouldNotRun().at(frame).contains(subject));
}

TEST_F(SegmentationPublicationTest, PeopleMasksAndRegionAnalysesReplaceTheirEntries)
{
    M::PersonRegionAnalysisKey regionKey{anchorAt(0), 90, "regions-1"};
    // The old entry differs from the new one in key, rotation, mask, status and failure, so a
    // field left over from it would show in the checks below.
    model().modifySemanticMaskCache([&](M::SemanticMasksByFrame& cache) {
        cache[frame][componentNumber(3)] = {peopleKey({1}), std::nullopt, filledMask(4, 1, 1),
                                            SemanticReplayStatus::resolved, std::nullopt};
    });
    SegmentationResult result;
    // A result nests mask and status in one value, while the cache entry holds them as two fields
    // beside the key, the rotation and the failure.
    result.semantic[componentNumber(3)] = {peopleKey({0}, {brisane::PersonRegion::hair}), 90,
                                           {filledMask(4, 1, 7), SemanticReplayStatus::partiallyResolvedPersonRegions},
                                           M::MaskDetectorFailure::noPositive};
    result.personRegionAnalyses[regionKey] = PersonRegionServiceAnalysis{};

    publish(result);

    const M::SemanticMaskCacheEntry& entry = model().semanticMaskCache().at(frame).at(componentNumber(3));
    EXPECT_EQ(entry.key, peopleKey({0}, {brisane::PersonRegion::hair}));
    EXPECT_EQ(entry.personRegionRotationDegrees, 90);
    EXPECT_EQ(bytesOf(entry.mask), (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(entry.status, SemanticReplayStatus::partiallyResolvedPersonRegions);
    EXPECT_EQ(entry.couldNotRun, M::MaskDetectorFailure::noPositive);
    EXPECT_TRUE(model().personRegionAnalysisCache().at(frame).contains(regionKey));
}

}  // namespace
}  // namespace quessel::test
