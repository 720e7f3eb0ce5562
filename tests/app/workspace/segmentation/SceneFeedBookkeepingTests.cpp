// The scene analysis's source generation and orientation: a new oriented rotation drops the
// frame's scene analysis and every mask cut from it (and nothing else), a feed failure counts
// only for its generation and rotation, and the key a scene analysis of the shown proxy has.

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::MaskKind;
using M = WorkspaceModel;
using Key = EditorSegmentationKey;

using test::waitForAnHour;
using test::analyseForAnHour;

// Checks what the workspace model keeps and what it forgets when a frame's scene analysis goes
// stale. The fixture fills the stores of two frames, a and b, with the same keys, so a test can
// change a and read b as the control. Tests then report a rotation, record a failure or invalidate
// the analysis, and compare the stores through sorted snapshots taken before and after. Later
// tests start long tasks and look at whether invalidation cancels them or only forgets their
// record. Most expectations depend on a baseline rotation being noted first, because the first one
// recorded for a frame drops nothing.
brisane::Image grayMask()
{
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    return makeGrayMaskImage(bytes, 2, 2);
}

// The constructor body builds the two land keys from the token list before it seeds, while the
// constant keys already have their values from their member initialisers. Seeding must come last,
// since it stores copies of all of them.
class SceneFeedTest : public testing::Test {
protected:
    SceneFeedTest()
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        const auto land = RVSemanticMask::allTokens(MaskKind::land);
        landKey = {MaskKind::land, {land.at(0)}};
        landWithUnknownToken = {MaskKind::land, {land.at(0), "no-such-class"}};
        for (const brisane::Uuid& frame : {a, b})
            seed(frame);
    }

    // Every store holds the frame's subject, sky, land and odd land keys, and a semantic mask;
    // `recordedOnly` is in the four other stores but has no image.
    void seed(const brisane::Uuid& frame)
    {
        // Only skyKey and landKey depend on the scene analysis here. Land without tokens, or with
        // one unknown token, does not, so those two and the subject must survive a rotation
        // change.
        const std::vector<Key> keys = {subjectKey, skyKey, landKey, landWithoutTokens, landWithUnknownToken};
        model().modifySegmentationCache([&](auto& cache) {
            for (const Key& key : keys)
                cache[frame][key] = grayMask();
        });
        const auto everyKey = [&](auto& store, auto value) {
            for (const Key& key : keys)
                store[frame][key] = value;
            // This key holds a known water token, so it would qualify as a scene key, yet it has
            // no image in the cache. That lets a test tell whether keys to drop are collected from
            // the images or from these stores.
            store[frame][recordedOnly] = value;
        };
        model().modifySegmentationOutcomes([&](auto& store) { everyKey(store, EditorSegmentationOutcome::present()); });
        model().modifySegmentationCouldNotRun([&](auto& store) { everyKey(store, M::MaskDetectorFailure::noPositive); });
        model().modifySegmentationEmptyKeys([&](auto& store) {
            for (const Key& key : keys)
                store[frame].insert(key);
            store[frame].insert(recordedOnly);
        });
        model().modifySegmentationUnavailableRetries([&](auto& store) {
            for (const Key& key : keys)
                store[frame].insert(key);
            store[frame].insert(recordedOnly);
        });
        // The id is random, so each call of seed adds one more entry for the frame. A test that
        // counts these entries relies on having been seeded once.
        model().modifySemanticMaskCache([&](auto& cache) { cache[frame][brisane::Uuid::random()] = M::SemanticMaskCacheEntry{}; });
    }

    // The keys of the frame in each of the five per-key stores.
    struct FrameKeys {
        std::vector<Key> cache, empty, outcomes, retries, failures;
    };
    FrameKeys keysOf(const brisane::Uuid& frame)
    {
        // Gives an empty list for a frame without an entry instead of failing. Sorting makes the
        // snapshots comparable whatever order a store iterates in, and keyOf hides whether the
        // store is a map of keys or a plain set.
        const auto sorted = [&](const auto& store, auto keyOf) {
            std::vector<Key> keys;
            if (const auto entry = store.find(frame); entry != store.end())
                for (const auto& item : entry->second)
                    keys.push_back(keyOf(item));
            std::sort(keys.begin(), keys.end());
            return keys;
        };
        const auto pairKey = [](const auto& item) { return item.first; };
        const auto setKey = [](const Key& key) { return key; };
        // The initialisers must follow the field order of FrameKeys. All five have the same type,
        // so two swapped entries would still compile and would compare the wrong stores.
        return {sorted(model().segmentationCache(), pairKey), sorted(model().segmentationEmptyKeys(), setKey),
                sorted(model().segmentationOutcomes(), pairKey), sorted(model().segmentationUnavailableRetries(), setKey),
                sorted(model().segmentationCouldNotRun(), pairKey)};
    }

    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
    const Key subjectKey{MaskKind::subject, {}};
    const Key skyKey{MaskKind::sky, {}};
    const Key landWithoutTokens{MaskKind::land, {}};
    const Key recordedOnly{MaskKind::water, {RVSemanticMask::allTokens(MaskKind::water).at(0)}};
    Key landKey;
    Key landWithUnknownToken;
};

TEST_F(SceneFeedTest, TheFirstRotationIsRecordedAndDropsNothing)
{
    const FrameKeys before = keysOf(a);
    const brisane::Uuid generation = model().sceneSourceGeneration(a);
    model().noteSceneAnalysisRotation(a, 90);
    EXPECT_EQ(model().sceneAnalysisRotations().at(a), 90);
    EXPECT_EQ(keysOf(a).cache, before.cache);
    EXPECT_EQ(model().sceneSourceGeneration(a), generation);
    // 450 is 90 after a full turn is taken off, so it equals the recorded rotation and neither the
    // outcomes nor the generation may change.
    model().noteSceneAnalysisRotation(a, 450);  // the same rotation
    EXPECT_EQ(keysOf(a).outcomes, before.outcomes);
    EXPECT_EQ(model().sceneSourceGeneration(a), generation);
}

TEST_F(SceneFeedTest, ANewRotationDropsExactlyTheSceneMasksOfTheFrame)
{
    // Sets the baseline. Without it the -270 below would be the first rotation of the frame and
    // would drop nothing.
    model().noteSceneAnalysisRotation(a, 0);
    model().recordSceneFeedFailure(a, 0);
    const FrameKeys otherBefore = keysOf(b);
    const brisane::Uuid generation = model().sceneSourceGeneration(a);
    // Stored after the baseline rotation, so its absence at the end can only come from the second
    // rotation.
    model().modifySceneAnalysisCache([&](auto& cache) { cache[a] = M::SceneAnalysisCacheEntry{}; });

    // -270 plus 360 gives 90, which differs from the recorded 0.
    model().noteSceneAnalysisRotation(a, -270);  // 90

    // The seeded keys minus sky and land with its known token. Both expected lists are sorted
    // because keysOf returns sorted keys.
    std::vector<Key> kept = {subjectKey, landWithoutTokens, landWithUnknownToken};
    std::sort(kept.begin(), kept.end());
    std::vector<Key> keptWithRecordedOnly = kept;
    // The water key stays in the four stores without images, even though it is a scene key,
    // because dropping starts from the keys that have a cached image.
    keptWithRecordedOnly.push_back(recordedOnly);
    std::sort(keptWithRecordedOnly.begin(), keptWithRecordedOnly.end());
    const FrameKeys after = keysOf(a);
    EXPECT_EQ(after.cache, kept);
    EXPECT_EQ(after.empty, keptWithRecordedOnly) << "only keys with an image are collected";
    EXPECT_EQ(after.outcomes, keptWithRecordedOnly);
    EXPECT_EQ(after.retries, keptWithRecordedOnly);
    EXPECT_EQ(after.failures, keptWithRecordedOnly);
    EXPECT_EQ(model().sceneAnalysisRotations().at(a), 90);
    EXPECT_NE(model().sceneSourceGeneration(a), generation);
    EXPECT_FALSE(model().sceneFeedFailures().contains(a));
    EXPECT_FALSE(model().sceneAnalysisCache().contains(a));
    EXPECT_EQ(model().semanticMaskCache().at(a).size(), 1u) << "people and object masks stay";

    const FrameKeys otherAfter = keysOf(b);
    EXPECT_EQ(otherAfter.cache, otherBefore.cache);
    EXPECT_EQ(otherAfter.empty, otherBefore.empty);
}

TEST_F(SceneFeedTest, MirroringDropsSceneMasksOnlyWhenItChangesTheShownRotation)
{
    struct Case {
        std::int64_t degrees;
        bool drops;
    };
    // Mirroring turns 90 into 270 and 270 into 90, but leaves 0 and 180 as they are, so only the
    // quarter turns change the shown rotation.
    for (const Case& test : {Case{0, false}, Case{180, false}, Case{90, true}, Case{270, true}}) {
        SCOPED_TRACE(test.degrees);
        brisane::NegativeConversionRecipe recipe;
        recipe.rotationDegrees = test.degrees;
        // Forgetting the rotation makes the next one noted count as the first, which drops
        // nothing. Seeding again restores the sky mask that an earlier case may have dropped, so
        // only the mirrored call can remove it.
        model().modifySceneAnalysisRotations([&](auto& rotations) { rotations.erase(a); });
        seed(a);
        model().noteSceneAnalysisRotation(a, orientedRotationDegrees(recipe));
        recipe.mirrored = true;
        model().noteSceneAnalysisRotation(a, orientedRotationDegrees(recipe));
        EXPECT_EQ(!model().segmentationCache().at(a).contains(skyKey), test.drops);
    }
}

TEST_F(SceneFeedTest, AFeedFailureCountsOnlyForItsGenerationAndRotation)
{
    EXPECT_FALSE(model().sceneFeedFailed(a, 0)) << "none recorded";
    model().noteSceneAnalysisRotation(a, 0);
    // Recorded as 360 and asked for as 0 below, so the failure has to be stored or compared as a
    // rotation within one turn.
    model().recordSceneFeedFailure(a, 360);
    EXPECT_TRUE(model().sceneFeedFailed(a, 0));
    EXPECT_FALSE(model().sceneFeedFailed(a, 90));
    EXPECT_FALSE(model().sceneFeedFailed(b, 0));

    model().noteSceneAnalysisRotation(a, 90);
    EXPECT_FALSE(model().sceneFeedFailed(a, 0)) << "the rotation changed";

    model().recordSceneFeedFailure(a, 90);
    // Replaces the generation while the rotation stays at 90, so only the generation can turn the
    // answer to false.
    model().modifySceneSourceGenerations([&](auto& generations) { generations[a] = brisane::Uuid::random(); });
    EXPECT_FALSE(model().sceneFeedFailed(a, 90)) << "the generation changed";
}

TEST_F(SceneFeedTest, TheSceneKeyFollowsTheProxyAsShown)
{
    EXPECT_FALSE(model().sceneAnalysisKey(a)) << "no proxy";
    // One byte for each of the 1200 by 800 pixels. The sides differ so that a swap of width and
    // height shows.
    const brisane::Image proxy = makeGrayMaskImage(std::vector<std::uint8_t>(1200 * 800), 1200, 800);
    model().modifyProxySources([&](auto& proxies) { proxies[a] = proxy; });

    struct Case {
        std::int64_t degrees;
        bool mirrored;
        std::int64_t width, height;
    };
    // The key has the size of the proxy after turning: 90 gives 800 by 1200, and so does 270
    // mirrored, which is shown as 90. A half turn keeps 1200 by 800, mirrored or not.
    for (const Case& test : {Case{0, false, 1200, 800}, Case{90, false, 800, 1200}, Case{270, true, 800, 1200},
                             Case{180, true, 1200, 800}}) {
        model().modifyJobs([&](auto& jobs) {
            // The first job is frame a, which the fixture added first.
            jobs[0].recipe.rotationDegrees = test.degrees;
            jobs[0].recipe.mirrored = test.mirrored;
        });
        const std::optional<SceneAnalysisKey> key = model().sceneAnalysisKey(a);
        ASSERT_TRUE(key) << test.degrees;
        EXPECT_EQ(key->proxyWidth, test.width) << test.degrees;
        EXPECT_EQ(key->proxyHeight, test.height) << test.degrees;
        // at() needs an existing entry, so a generation must already be stored for the frame once
        // its key has been made.
        EXPECT_EQ(key->sourceGeneration, model().sceneSourceGenerations().at(a));
        EXPECT_EQ(key->analysisVersion, RVSceneAnalysis::analysisVersion());
    }
    EXPECT_EQ(model().displayRotationDegrees(brisane::Uuid::random()), 0) << "a frame not in the queue";
}

TEST_F(SceneFeedTest, TheSceneTaskIsCancelledOnlyWhileNoExportWaitsOnIt)
{
    // With a count of 0 the task is cancelled; with 1 an export still needs its result, so it runs
    // on. The model forgets the record either way.
    for (const int preparations : {0, 1}) {
        SCOPED_TRACE(preparations);
        const Task<SceneAnalysisResult> scene = model().tasks().start(analyseForAnHour());
        model().setSceneAnalysisTask(M::SceneAnalysisTaskRecord{a, {}, scene, nullptr});
        model().setMaskExportPreparationCount(preparations);
        model().invalidateSceneAnalysis(a);
        EXPECT_EQ(scene.isCancelled(), preparations == 0);
        EXPECT_FALSE(model().sceneAnalysisTask()) << "forgotten in both cases";
        // Ends the task in the case where the model left it running.
        scene.cancel();
    }
    // Back to 0, so that the next task can be spared only because it belongs to frame b, not
    // because an export waits.
    model().setMaskExportPreparationCount(0);

    const Task<SceneAnalysisResult> otherFrames = model().tasks().start(analyseForAnHour());
    model().setSceneAnalysisTask(M::SceneAnalysisTaskRecord{b, {}, otherFrames, nullptr});
    model().invalidateSceneAnalysis(a);
    EXPECT_FALSE(otherFrames.isCancelled());
    EXPECT_TRUE(model().sceneAnalysisTask());
    otherFrames.cancel();
}

TEST_F(SceneFeedTest, TheSegmentationTaskIsCancelledOnlyWhenItWaitsForTheScene)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool cancelled;
    };
    // One key that needs the scene is enough to cancel the whole request, as subject and sky show.
    // The unknown token makes the land key independent of the scene, so its task goes on.
    const Case cases[] = {
        {"subject only", {subjectKey}, false},
        {"subject and sky", {subjectKey, skyKey}, true},
        {"land with known tokens", {landKey}, true},
        {"land with an unknown token", {landWithUnknownToken}, false},
    };
    for (const Case& test : cases) {
        M::SegmentationRequest request;
        request.keys.insert(test.keys.begin(), test.keys.end());
        const Task<void> segmentation = model().tasks().start(waitForAnHour());
        model().setSegmentationTask(M::SegmentationTaskRecord{a, request, segmentation});
        // Set anew for each case, since a cancelled one leaves the flag false.
        model().setSegmentationRunning(true);
        model().invalidateSceneAnalysis(a);
        EXPECT_EQ(segmentation.isCancelled(), test.cancelled) << test.name;
        EXPECT_EQ(model().segmentationTask().has_value(), !test.cancelled) << test.name;
        EXPECT_EQ(model().segmentationRunning(), !test.cancelled) << test.name;
        // The spared cases leave both a running task and its record, which must not reach the next
        // case.
        segmentation.cancel();
        model().setSegmentationTask(std::nullopt);
    }
}

TEST_F(SceneFeedTest, KnownEmptyAsksTheActiveFramesEmptyKeys)
{
    // Replaces the seeded set, which also held the sky key, so that the sky question below can be
    // answered with no.
    model().modifySegmentationEmptyKeys([&](auto& store) { store[a] = {subjectKey}; });
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().isSegmentationKnownEmpty(MaskKind::subject)) << "no active frame";
    model().setActiveJobID(a);
    EXPECT_TRUE(model().isSegmentationKnownEmpty(MaskKind::subject));
    EXPECT_FALSE(model().isSegmentationKnownEmpty(MaskKind::sky));
    model().setActiveJobID(b);
    // Frame b was seeded with the subject key as well. Its entry is erased to ask about a frame
    // that has none.
    model().modifySegmentationEmptyKeys([&](auto& store) { store.erase(b); });
    EXPECT_FALSE(model().isSegmentationKnownEmpty(MaskKind::subject)) << "no entry for the frame";
}

}  // namespace
}  // namespace quessel
