// Segmentation requests on a model over fakes and the manual scheduler: what a request holds for
// a recipe and the caches, when the scene may be analysed, when a running task is kept, replaced
// or cancelled, and that a cancelled task publishes nothing.

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "app/platform/Tasks.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RenderRequestCounter.h"
#include "support/workspace/RunUntilHeld.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using brisane::MaskKind;
using M = WorkspaceModel;
using Key = EditorSegmentationKey;

// The number sets the id, and for people and objects the anchor too. Regions passed for another
// kind are ignored, and the person model version is set just when there are regions.
brisane::MaskComponent componentOf(MaskKind kind, int number, std::vector<brisane::PersonRegion> regions = {})
{
    brisane::MaskComponent component;
    component.id = componentNumber(number);
    component.kind = kind;
    if (kind == MaskKind::person || kind == MaskKind::object) {
        // The remainder keeps the anchor between 0 and 0.75: numbers 3, 4 and 5 land at 0.75, 0
        // and 0.25, so the semantic components of one recipe lie apart.
        component.semanticAnchors = {anchorAt(0.25 * (number % 4))};
        component.semanticMaskVersion = std::string(kind == MaskKind::person
                                                        ? brisane::SemanticMaskSemantics::personVersion
                                                        : brisane::SemanticMaskSemantics::objectVersion);
        component.personRegions = std::move(regions);
        // Asks the component's own list, because the parameter has been moved from by now.
        if (!component.personRegions.empty())
            component.personModelVersion = std::string(brisane::PersonRegionSemantics::modelVersion);
    }
    return component;
}

brisane::MaskLayer layerOf(std::vector<brisane::MaskComponent> components)
{
    brisane::MaskLayer layer;
    layer.components = std::move(components);
    return layer;
}

// The number 99 does not matter: the key has to equal that of a component of the same kind with
// another id, as the cached subject and sky show below. It carries no class tokens, so the land
// key is built from its component instead.
Key keyOf(MaskKind kind)
{
    return Key::forComponent(componentOf(kind, 99));
}

using test::analyseForAnHour;

// Two frames are ready for work from the start: each has a proxy, the identity stage and one
// subject mask, and the fake detector has a foreground result. Tests take away or replace what
// they are about.
class SegmentationRequestTest : public testing::Test {
protected:
    SegmentationRequestTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().modifyProxySources([&](auto& images) {
            images[frame] = filledMask(8, 4, 128);
            images[other] = filledMask(8, 4, 128);
        });
        for (const brisane::Uuid& each : {frame, other})
            editRecipe(each, [](brisane::NegativeConversionRecipe& recipe) {
                // At the identity stage a request needs neither an analysis nor a film type, so
                // tests that do not care about them can start a task.
                recipe.conversionStage = brisane::ConversionStage::identity;
                recipe.maskLayers = {layerOf({componentOf(MaskKind::subject, 1)})};
            });
        bench.segmentation->foreground = analysisOfColumns({0, 1});
    }
    ~SegmentationRequestTest() override
    {
        // Lets started tasks come to an end before the bench they run on is destroyed.
        bench.scheduler.runUntilIdle();
    }

    M& model() { return bench.model(); }
    // The id has to belong to a frame of the model, since the job is dereferenced unchecked. The
    // reference points into the model, so it is used at once and not kept over an edit.
    const brisane::NegativeConversionRecipe& recipeOf(const brisane::Uuid& id) { return model().job(id)->recipe; }
    // Changes the stored recipe through the model. It starts no request itself, so a test calls
    // request() afterwards; an id that matches no job changes nothing.
    void editRecipe(const brisane::Uuid& id, const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](M::FrameList& jobs) {
            for (auto& job : jobs)
                if (job.id() == id)
                    edit(job.recipe);
        });
    }
    void request(const brisane::Uuid& id) { model().requestSegmentation(id, recipeOf(id)); }
    // An empty set means either no task or a task without keys, so a test that must tell them
    // apart looks at the task itself.
    std::set<Key> runningKeys()
    {
        if (!model().segmentationTask())
            return {};
        const auto& keys = model().segmentationTask()->request.keys;
        return {keys.begin(), keys.end()};
    }
    // Runs until the task ended, then lets the progress end.
    bool settle()
    {
        // A task that does not end makes this return false, and the caller's assertion then stops
        // the test.
        if (!bench.scheduler.runUntil([&] { return !model().segmentationTask(); }))
            return false;
        // The progress display outlasts the task, so the manual clock has to move on before its
        // task can be expected to be gone.
        bench.scheduler.advance(1s);
        return !model().sceneAnalysisProgressTask();
    }

    ModelTestBench bench;
    brisane::Uuid frame;
    brisane::Uuid other;
};

// --- Building a request ---

// Layers: a gradient, the subject, the sky, people with the hair region (5), land; then an
// object (4) and people without regions (3). The frame is turned 90° and mirrored: it shows at
// 270°.
brisane::NegativeConversionRecipe requestRecipe()
{
    brisane::NegativeConversionRecipe recipe;
    brisane::MaskComponent land = componentOf(MaskKind::land, 6);
    // With one token of all those for land, the key depends on more than its kind, which a later
    // test checks.
    land.semanticClassTokens = {RVSemanticMask::allTokens(MaskKind::land).at(0)};
    recipe.maskLayers = {
        layerOf({componentOf(MaskKind::linearGradient, 7), componentOf(MaskKind::subject, 1),
                 componentOf(MaskKind::sky, 2), componentOf(MaskKind::person, 5, {brisane::PersonRegion::hair}), land}),
        layerOf({componentOf(MaskKind::object, 4), componentOf(MaskKind::person, 3)}),
    };
    // These two values make up the 270° against which recorded region rotations are compared; an
    // entry made at 90° is out of date although the recipe itself says 90.
    recipe.rotationDegrees = 90;
    recipe.mirrored = true;
    return recipe;
}

// The reference points into the recipe passed in, which has to outlive it. A number that is not
// there throws, so a mistyped case cannot pass by comparing an empty component.
const brisane::MaskComponent& componentNumbered(const brisane::NegativeConversionRecipe& recipe, int number)
{
    for (const auto& layer : recipe.maskLayers)
        for (const auto& component : layer.components)
            if (component.id == componentNumber(number))
                return component;
    throw std::logic_error("no such component");
}

// The replay key is taken from the component itself, so the entry is current as long as a case
// does not change it and the rotation fits.
M::SemanticMaskCacheEntry entryFor(const brisane::MaskComponent& component, std::optional<int> rotation)
{
    return {brisane::SemanticMaskReplayKey(component), rotation, filledMask(4, 1, 255), SemanticReplayStatus::resolved,
            std::nullopt};
}

// The two flags go straight to segmentationRequest. The expected keys are compared by kind as a
// set, the expected semantic work by component number and in order.
struct RequestCase {
    const char* name;
    bool reusing;
    bool forExport;
    // Fills the frame's caches.
    std::function<void(M&, const brisane::Uuid&, const brisane::NegativeConversionRecipe&)> caches;
    std::set<MaskKind> keys;
    std::vector<int> semantic;
};

TEST_F(SegmentationRequestTest, ARequestHoldsWhatTheCachesDoNotHold)
{
    const brisane::NegativeConversionRecipe recipe = requestRecipe();
    auto nothing = [](M&, const brisane::Uuid&, const brisane::NegativeConversionRecipe&) {};
    // Both bitmaps are all zero: a cached empty mask is an answer as well and must not be asked
    // for again.
    auto subjectAndSkyCached = [](M& model, const brisane::Uuid& id, const brisane::NegativeConversionRecipe&) {
        model.modifySegmentationCache([&](M::SegmentationImagesByFrame& cache) {
            cache[id][keyOf(MaskKind::subject)] = filledMask(4, 1, 0);
            cache[id][keyOf(MaskKind::sky)] = filledMask(4, 1, 0);
        });
    };
    // Starts from the same cached bitmaps and adds a failure for the sky alone. The preview and
    // the export case share this state, so their different results come from the export flag.
    auto skyFailed = [&](M& model, const brisane::Uuid& id, const brisane::NegativeConversionRecipe& r) {
        subjectAndSkyCached(model, id, r);
        model.modifySegmentationCouldNotRun([&](M::SegmentationFailuresByFrame& failures) {
            failures[id][keyOf(MaskKind::sky)] = M::MaskDetectorFailure::noPositive;
        });
    };
    // Builds a cache filler for the three semantic components. The inner function captures by
    // value, because it runs long after the parameters of this call are gone.
    auto semanticEntries = [](std::optional<int> regionRotation, std::function<void(M::SemanticMaskCacheEntry&, int)> change) {
        return [=](M& model, const brisane::Uuid& id, const brisane::NegativeConversionRecipe& r) {
            model.modifySemanticMaskCache([&](M::SemanticMasksByFrame& cache) {
                for (int number : {3, 4, 5}) {
                    const auto& component = componentNumbered(r, number);
                    // Component 5 is the one with regions, so it alone gets the rotation; for 3
                    // and 4 a current entry has none.
                    M::SemanticMaskCacheEntry entry = entryFor(component, number == 5 ? regionRotation : std::nullopt);
                    // The case's change comes last, so it can spoil an entry that was current
                    // until then.
                    change(entry, number);
                    cache[id].insert_or_assign(component.id, entry);
                }
            });
        };
    };
    auto unchanged = [](M::SemanticMaskCacheEntry&, int) {};
    const std::set<MaskKind> allKeys{MaskKind::subject, MaskKind::sky, MaskKind::land};

    // The first case has current semantic entries and still expects all three components, so
    // without reuse they must be ignored. The later cases each spoil one property and expect just
    // the components it touches.
    const RequestCase cases[] = {
        {"nothing reused", false, false, semanticEntries(270, unchanged), allKeys, {3, 4, 5}},
        {"empty caches", true, false, nothing, allKeys, {3, 4, 5}},
        {"cached keys left out", true, false, subjectAndSkyCached, {MaskKind::land}, {3, 4, 5}},
        {"a key that could not run is cached for the preview", true, false, skyFailed, {MaskKind::land}, {3, 4, 5}},
        {"a key that could not run is asked again for an export", true, true, skyFailed, {MaskKind::sky, MaskKind::land},
         {3, 4, 5}},
        {"current semantic entries", true, false, semanticEntries(270, unchanged), allKeys, {}},
        {"regions made at another rotation", true, false, semanticEntries(90, unchanged), allKeys, {5}},
        {"regions without a rotation", true, false, semanticEntries(std::nullopt, unchanged), allKeys, {5}},
        {"a rotation recorded without regions", true, false,
         semanticEntries(270, [](M::SemanticMaskCacheEntry& entry, int number) {
             // The recorded rotation equals the frame's 270°, yet the entry is out of date:
             // component 3 has no regions, so there should be no rotation at all.
             if (number == 3)
                 entry.personRegionRotationDegrees = 270;
         }),
         allKeys, {3}},
        {"another replay key", true, false,
         semanticEntries(270, [](M::SemanticMaskCacheEntry& entry, int number) {
             // Another version in the key stands for a mask made under other rules, and the
             // component is asked for again though everything else fits.
             if (number == 4)
                 entry.key = withVersion(entry.key, "old");
         }),
         allKeys, {4}},
        {"a detector failure is kept for the preview", true, false,
         semanticEntries(270, [](M::SemanticMaskCacheEntry& entry, int number) {
             if (number == 3)
                 entry.couldNotRun = M::MaskDetectorFailure::detectorFailed;
         }),
         allKeys, {}},
        {"a detector failure is asked again for an export", true, true,
         semanticEntries(270, [](M::SemanticMaskCacheEntry& entry, int number) {
             // The same entry as in the case before; the export flag alone turns a kept failure
             // into new work.
             if (number == 3)
                 entry.couldNotRun = M::MaskDetectorFailure::detectorFailed;
         }),
         allKeys, {3}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The three caches are emptied for each case, the failures too: a sky failure left behind
        // would change the next export case.
        model().setSegmentationCache({});
        model().setSegmentationCouldNotRun({});
        model().setSemanticMaskCache({});
        c.caches(model(), frame, recipe);

        // This builds the request without starting a task, so no detector result is needed here.
        const M::SegmentationRequest built = model().segmentationRequest(frame, recipe, c.reusing, c.forExport);

        std::set<MaskKind> kinds;
        for (const Key& key : built.keys)
            kinds.insert(key.kind);
        EXPECT_EQ(kinds, c.keys);
        std::vector<brisane::Uuid> expected;
        for (int number : c.semantic)
            expected.push_back(componentNumber(number));
        std::vector<brisane::Uuid> ids;
        for (const auto& work : built.semantic)
            ids.push_back(work.componentID);
        // The recipe lists component 5 before 4 and 3, but the work comes out as 3, 4, 5.
        EXPECT_EQ(ids, expected);  // in the order of their ids
        // The rotation is part of the request even when no region work is left in it.
        EXPECT_EQ(built.personRegionRotationDegrees, 270);
    }
}

TEST_F(SegmentationRequestTest, ARequestCarriesTheLandTokensAndTheReplayKeys)
{
    const brisane::NegativeConversionRecipe recipe = requestRecipe();
    const M::SegmentationRequest built = model().segmentationRequest(frame, recipe, false, false);

    // Compares the whole key with its token, where the table above looks at the kind alone.
    EXPECT_TRUE(built.keys.contains(Key::forComponent(componentNumbered(recipe, 6))));
    // The next line reads the third element, so the size has to hold first.
    ASSERT_EQ(built.semantic.size(), 3u);
    // Index 2 is component 5, the person with the hair region, because the work is ordered by id.
    EXPECT_EQ(built.semantic[2].key, brisane::SemanticMaskReplayKey(componentNumbered(recipe, 5)));
}

// --- When the scene may be analysed ---

struct PermissionCase {
    const char* name;
    brisane::ConversionStage stage;
    bool analysed;
    brisane::FilmType filmType;
    bool feedFailed;
    std::optional<std::set<MaskKind>> runningKeys;  // none: no task
};

// Two questions are decided apart. Without an identity stage, an analysis or a set film type no
// task starts at all. With one of them the subject can run, but the sky also needs a positive that
// can be fed to the scene model, so it drops out without an analysis or after a failed feed.
TEST_F(SegmentationRequestTest, TheSceneIsAnalysedOnlyForAKnownPositiveThatCouldBeFed)
{
    using Stage = brisane::ConversionStage;
    using Film = brisane::FilmType;
    const std::set<MaskKind> both{MaskKind::subject, MaskKind::sky};
    const std::set<MaskKind> subjectOnly{MaskKind::subject};
    const PermissionCase cases[] = {
        {"identity", Stage::identity, false, Film::automatic, false, both},
        {"analysed, film type from the analysis", Stage::logDensity, true, Film::automatic, false, both},
        {"analysed, film type set", Stage::logDensity, true, Film::colorNegative, false, both},
        {"film type set, not analysed yet", Stage::logDensity, false, Film::blackAndWhite, false, subjectOnly},
        {"identity, feed failed", Stage::identity, false, Film::automatic, true, subjectOnly},
        {"film type unknown", Stage::logDensity, false, Film::automatic, false, std::nullopt},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case's task record, running flag or feed failure would change the answer of
        // the next, so they are cleared before the case is arranged.
        model().setSegmentationTask(std::nullopt);
        model().setSegmentationRunning(false);
        model().setSceneFeedFailures({});
        editRecipe(frame, [&](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = c.stage;
            recipe.filmType = c.filmType;
            recipe.maskLayers = {layerOf({componentOf(MaskKind::subject, 1), componentOf(MaskKind::sky, 2)})};
        });
        model().modifyAnalyses([&](M::AnalysesByFrame& analyses) {
            if (c.analysed)
                analyses[frame] = brisane::NegativeAutoAnalysis{};
            else
                analyses.erase(frame);
        });
        // Recorded after the clearing above and before the request, which has to see it.
        if (c.feedFailed)
            model().recordSceneFeedFailure(frame, 0);

        request(frame);

        if (c.runningKeys) {
            // The keys are read from the task as it was requested, before the scheduler has run
            // it, so no detector or scene result plays a part.
            std::set<MaskKind> kinds;
            for (const Key& key : runningKeys())
                kinds.insert(key.kind);
            EXPECT_EQ(kinds, *c.runningKeys);
            EXPECT_TRUE(model().segmentationRunning());
        } else {
            EXPECT_FALSE(model().segmentationTask());
            EXPECT_FALSE(model().segmentationRunning());
        }
        // The task is ended and the scheduler drained before the next case replaces the recipe and
        // the analyses. The check is needed for the case that starts no task.
        if (model().segmentationTask())
            model().segmentationTask()->task.cancel();
        bench.scheduler.runUntilIdle();
    }
}

// --- The running task ---

TEST_F(SegmentationRequestTest, AnEqualRequestIsAbsorbedByTheRunningTask)
{
    request(frame);
    ASSERT_TRUE(model().segmentationTask());
    // A copy of the handle is kept because the model's record is gone once the task has ended.
    const Task<void> first = model().segmentationTask()->task;
    request(frame);

    EXPECT_EQ(model().segmentationTask()->task, first);
    EXPECT_FALSE(first.isCancelled());
    ASSERT_TRUE(settle());
    // One detector call for two requests shows that the second added no work behind the same task.
    EXPECT_EQ(bench.segmentation->calls("foreground"), 1u);
    EXPECT_TRUE(model().segmentationCache().at(frame).contains(keyOf(MaskKind::subject)));
    EXPECT_FALSE(model().segmentationRunning());
    EXPECT_FALSE(model().sceneAnalysisProgress());
}

// One task runs at a time, so work for a frame that is no longer asked about gives way. Its
// cancelled result must not reach the cache, while the new frame's does.
TEST_F(SegmentationRequestTest, ARequestForAnotherFrameCancelsTheRunningTask)
{
    request(frame);
    const Task<void> first = model().segmentationTask()->task;
    request(other);

    EXPECT_TRUE(first.isCancelled());
    EXPECT_EQ(model().segmentationTask()->jobID, other);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model().segmentationCache().contains(frame));
    EXPECT_TRUE(model().segmentationCache().contains(other));
}

// The request cannot start a task of its own, as nothing tells how to make this frame's positive.
// It still ends the other frame's task instead of leaving it to run.
TEST_F(SegmentationRequestTest, AnUnknownFilmTypeCancelsTheRunningTaskAndStartsNone)
{
    request(other);
    const Task<void> running = model().segmentationTask()->task;
    editRecipe(frame, [](brisane::NegativeConversionRecipe& recipe) {
        recipe.conversionStage = brisane::ConversionStage::logDensity;
    });
    request(frame);

    EXPECT_TRUE(running.isCancelled());
    EXPECT_FALSE(model().segmentationTask());
    EXPECT_FALSE(model().segmentationRunning());
}

// Before each case the frame is put back into a state in which a request would start a task. The
// case then takes away one condition, so a missing task can be traced to it.
TEST_F(SegmentationRequestTest, NothingStartsWithoutWorkAProxyOrWhileSettling)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"gradients only",
         [&] {
             editRecipe(frame, [](auto& recipe) { recipe.maskLayers = {layerOf({componentOf(MaskKind::brush, 1)})}; });
         }},
        {"no proxy", [&] { model().modifyProxySources([&](auto& images) { images.erase(frame); }); }},
        {"settling for termination", [&] { model().setIsSettlingForTermination(true); }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        // The cases change the model for good, so the recipe, the proxy and the settling flag are
        // restored before arrange() runs.
        editRecipe(frame, [](auto& recipe) { recipe.maskLayers = {layerOf({componentOf(MaskKind::subject, 1)})}; });
        model().modifyProxySources([&](auto& images) { images[frame] = filledMask(8, 4, 128); });
        model().setIsSettlingForTermination(false);
        arrange();
        request(frame);
        EXPECT_FALSE(model().segmentationTask());
        EXPECT_FALSE(model().sceneAnalysisProgressTask());
    }
}

// An empty request may end a task whose work is all keys, but a task that also has people work
// goes on. The second half calls the cancelling step directly with an empty recipe.
TEST_F(SegmentationRequestTest, AGradientOnlyRecipeCancelsATaskOfTheFrameWithoutPeopleWork)
{
    request(frame);
    const Task<void> subjectTask = model().segmentationTask()->task;
    editRecipe(frame, [](auto& recipe) { recipe.maskLayers = {layerOf({componentOf(MaskKind::radialGradient, 1)})}; });
    request(frame);
    EXPECT_TRUE(subjectTask.isCancelled());
    EXPECT_FALSE(model().segmentationTask());
    EXPECT_FALSE(model().segmentationRunning());

    editRecipe(frame, [](auto& recipe) {
        recipe.maskLayers = {layerOf({componentOf(MaskKind::subject, 1), componentOf(MaskKind::person, 3)})};
    });
    // The fixture gives the fake a foreground result alone, so the people part of this task gets
    // one before it starts.
    bench.segmentation->people = analysisOfColumns({0});
    request(frame);
    const Task<void> peopleTask = model().segmentationTask()->task;
    model().cancelSupersededSegmentation(frame, brisane::NegativeConversionRecipe{});
    EXPECT_FALSE(peopleTask.isCancelled());  // its people work may still be needed
}

// An empty recipe is not enough to stop the scene analysis: a mask export being prepared may wait
// for the same task. Of the three cases just the first has neither a scene mask nor an export.
TEST_F(SegmentationRequestTest, TheSceneTaskIsCancelledOnlyWhenNothingNeedsTheScene)
{
    brisane::NegativeConversionRecipe withSky;
    withSky.maskLayers = {layerOf({componentOf(MaskKind::sky, 2)})};
    struct Case {
        const char* name;
        brisane::NegativeConversionRecipe recipe;
        int exportPreparations;
        bool cancelled;
    };
    const Case cases[] = {
        {"nothing needs the scene", brisane::NegativeConversionRecipe{}, 0, true},
        {"an export prepares its masks", brisane::NegativeConversionRecipe{}, 1, false},
        {"the sky needs it", withSky, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Task<SceneAnalysisResult> scene = model().tasks().start(analyseForAnHour());
        model().setSceneAnalysisTask(M::SceneAnalysisTaskRecord{frame, RVSceneAnalysisKey{}, scene, nullptr});
        model().setMaskExportPreparationCount(c.exportPreparations);

        model().cancelSupersededSegmentation(frame, c.recipe);

        EXPECT_EQ(scene.isCancelled(), c.cancelled);
        // Task and record go together: a cancelled task leaves no record, and one still needed
        // keeps it.
        EXPECT_EQ(model().sceneAnalysisTask().has_value(), !c.cancelled);
        // Two of the cases leave the hour-long task running, so it is ended here, and the export
        // count goes back to zero for the next case.
        scene.cancel();
        model().setSceneAnalysisTask(std::nullopt);
        model().setMaskExportPreparationCount(0);
    }
}

TEST_F(SegmentationRequestTest, ATaskCancelledWhileTheDetectorRunsPublishesNothingAndAsksForNoRender)
{
    // Selecting the frame makes it active and leads to rendering of its own. That is waited out
    // first, so that it is not counted below.
    model().selectFrames({frame});
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight(); }));
    bench.scheduler.runUntilIdle();
    // Clears whatever segmentation state the selection left behind, so the request below starts a
    // task of its own.
    model().setSegmentationTask(std::nullopt);
    model().setSegmentationRunning(false);
    Gate gate;
    bench.segmentation->onCall = [&gate](const std::string& call) {
        if (call == "foreground")
            gate.wait();
    };
    // Created after the selection's render has ended, so the count belongs to the segmentation.
    RenderRequestCounter renders(model());
    request(frame);
    // The handle is taken before the cancelling, which removes the model's record.
    const Task<void> task = model().segmentationTask()->task;
    // The cancellation has to come while the detector is at work, so the test goes on once the
    // call stands at the gate.
    runUntilHeld(bench, gate);

    model().cancelSupersededSegmentation(frame, brisane::NegativeConversionRecipe{});
    // The detector now returns a good result to a task already cancelled. It is this late result
    // that must be dropped.
    gate.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return task.isDone(); }));
    // Work that follows the task's end gets its chance to ask for a render before the count is
    // read; the gate is a local and has to outlive the held call.
    bench.scheduler.runUntilIdle();

    EXPECT_FALSE(model().segmentationCache().contains(frame));
    EXPECT_FALSE(model().segmentationTask());
    EXPECT_FALSE(model().segmentationRunning());
    EXPECT_EQ(renders.count(), 0);
}

TEST_F(SegmentationRequestTest, AFinishedTaskOfTheActiveFrameAsksForARender)
{
    model().selectFrames({frame});
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight(); }));
    bench.scheduler.runUntilIdle();
    // Counts from here on, after the render caused by selecting the frame.
    RenderRequestCounter renders(model());

    request(frame);
    // The run stops once the bitmap is in the cache. By then the one render must have been asked
    // for and the task record cleared.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().segmentationCache().contains(frame); }));

    EXPECT_EQ(renders.count(), 1);
    EXPECT_FALSE(model().segmentationTask());
}

}  // namespace
}  // namespace quessel::test
