// An export's mask preparation on a model over fakes and the manual scheduler: when it returns at
// once, the preparation count over every way out, the copy of the scan without a proxy, the
// negative without a film type, the three readings of the preview's analysis options (each
// changed while the preparation waits), the preview's scene analysis joined or a private one
// made, its person regions, the results handed back, an invalidation that leaves the shared
// scene analysis running, the turned frame and the positive that cannot be made.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "app/platform/Tasks.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/export/MaskExportPreparationCount.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"
#include "support/Gate.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RunUntilHeld.h"
#include "tests/app/workspace/export/TaskOutcome.h"
#include "tests/app/workspace/segmentation/SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using M = WorkspaceModel;
using Key = EditorSegmentationKey;
using Outcome = TaskOutcome<ExportMaskPreparation>;

// These keys index both the preview's segmentation cache and the key sets of a finished pass, so a
// test can fill the cache or query a pass with the same constant.
const Key subjectKey{MaskKind::subject, {}};
const Key skyKey{MaskKind::sky, {}};

// The layer name is part of the refusal text compared in the last test, so renaming the layer here
// breaks that comparison.
brisane::MaskLayer layerOf(std::vector<brisane::MaskComponent> components)
{
    brisane::MaskLayer layer("Mask");
    layer.components = std::move(components);
    layer.exposure = 0.5;
    return layer;
}

// People standing in column 3 of the fake's 4 × 1 analysis, with their hair.
brisane::MaskComponent personWithHair()
{
    // The anchor at 0.75 falls in column 3, since 0.75 × 4 = 3. The person regions test builds its
    // cache key from the same anchor and model version, so the two places must change together.
    brisane::MaskComponent component(MaskKind::person);
    component.semanticAnchors = {anchorAt(0.75)};
    component.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
    component.personRegions = {brisane::PersonRegion::hair};
    component.personModelVersion = std::string(brisane::PersonRegionSemantics::modelVersion);
    return component;
}

// Where a preparation waits: the scale-down of the scan, the automatic positive, the lane.
enum class Await { scaleDown, positive, lane };

class ExportMaskPreparationTest : public testing::Test {
protected:
    // Leaves every test with one frame that needs no positive (identity stage) and a single
    // subject mask, which the fake finds in columns 0 and 1. The preview's options for the frame
    // are stored as previewOptions, so a preparation given those shares with the preview;
    // otherOptions differs from them in film type.
    ExportMaskPreparationTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = brisane::ConversionStage::identity;
            recipe.maskLayers = {layerOf({brisane::MaskComponent(MaskKind::subject)})};
        });
        bench.segmentation->foreground = analysisOfColumns({0, 1});
        model().modifyAnalysisKeys([&](auto& keys) { keys[frame] = previewOptions; });
        otherOptions.filmType = brisane::FilmType::blackAndWhite;
    }
    // Drains the scheduler while the members still exist, because a destructor's body runs before
    // its members are destroyed. Queued work therefore never meets a half-destroyed fixture.
    ~ExportMaskPreparationTest() override { bench.scheduler.runUntilIdle(); }

    M& model() { return bench.model(); }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        // Index 0 is the fixture's own frame, the one frame the constructor adds.
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[0].recipe); });
    }
    // The proxy has the same 8 × 4 size as the default scan, so scene keys for an unturned frame
    // are built with 8 and 4 whether or not a proxy is present.
    void giveProxy() { model().modifyProxySources([&](auto& images) { images[frame] = filledMask(8, 4, 128); }); }
    // A negative whose positive the fake makes (the negative itself).
    void makeNegative()
    {
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = brisane::ConversionStage::logDensity;
            recipe.filmType = brisane::FilmType::colorNegative;
        });
        // An engaged but default analysis is enough for the positive to be attempted; the last
        // test resets it to get a film type without an analysis.
        analysis = brisane::NegativeAutoAnalysis{};
    }
    // Appends a second layer and keeps the subject, so the pass needs both the foreground detector
    // and a scene analysis. The fake's scene has one class per pixel, 8 × 4 = 32 entries. Called a
    // second time it would add another sky layer, so each test calls it once.
    void addSky()
    {
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.maskLayers.push_back(layerOf({brisane::MaskComponent(MaskKind::sky)}));
        });
        bench.segmentation->scene = sceneOf(8, 4, std::vector<SceneClassID>(32, 0));
    }
    // Uses the source and analysis members as they stand at the call, so a test has to change them
    // first. The options are the export's own; sharing depends on how they compare with those
    // stored for the frame in the analysis keys.
    Task<ExportMaskPreparation> prepare(std::optional<brisane::QSAnalysisOptions> options)
    {
        return model().prepareExportMasks(*model().job(frame), source, analysis, options);
    }
    Outcome prepareToEnd() { return runToEnd(bench, prepare(previewOptions)); }
    // Takes the frame's source generation at the moment of the call, so a key has to be built
    // after the source is in its final state. Width and height are those of the upright picture: 8
    // × 4 unturned, 4 × 8 after a quarter turn.
    RVSceneAnalysisKey exportSceneKey(int width, int height)
    {
        return {model().sceneSourceGeneration(frame), width, height, RVSceneAnalysis::analysisVersion()};
    }

    // Runs a preparation under the preview's options, doing `at` each await's action while the
    // preparation waits there.
    Outcome prepareWith(const std::map<Await, std::function<void()>>& at)
    {
        // One gate for each await. A gate is waited on only if the caller supplied an action for
        // it; otherwise the preparation runs straight through that point.
        Gate scaleDown;
        Gate positive;
        Gate lane;
        if (at.contains(Await::scaleDown))  // the one interactive worker is busy: the scale-down queues
            bench.runtime.pool(WorkerLane::interactive).submit([&scaleDown] { scaleDown.wait(); });
        // The fake makes this call from inside the step itself, so waiting here holds the step
        // open until the loop below opens its gate.
        bench.segmentation->onCall = [&](const std::string& call) {
            if (call == "autoPositive" && at.contains(Await::positive))
                positive.wait();
            if (call == "foreground" && at.contains(Await::lane))
                lane.wait();
        };
        auto outcome = std::make_shared<Outcome>();
        // Kept in the member rather than a local so that an action can reach the task while it is
        // held, as the cancellation test does.
        running = model().tasks().start(detail::keepOutcome(prepare(previewOptions), outcome));
        // The order is the one in which the preparation reaches the awaits. Waiting for a later
        // gate first would stall, because the preparation would still be held at an earlier one.
        for (auto [await, gate] : {std::pair{Await::scaleDown, &scaleDown}, std::pair{Await::positive, &positive},
                                   std::pair{Await::lane, &lane}}) {
            if (!at.contains(await))
                continue;
            // Draining the scheduler after the gate is held matters most for the scale-down: there
            // the gate is held by the filler job, and it is the drain that brings the preparation
            // up to its own await. The action then runs before the gate opens, so whatever the
            // preparation reads after the await sees the change, and whatever it read before does
            // not.
            runUntilHeld(bench, *gate);
            bench.scheduler.runUntilIdle();
            at.at(await)();
            gate->open();
        }
        EXPECT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
        // The handler refers to this function's gates and argument, so it must be gone before they
        // are.
        bench.segmentation->onCall = nullptr;
        return *outcome;
    }

    // Declared first and therefore destroyed last, after the task handle and the images below it.
    ModelTestBench bench;
    brisane::Uuid frame;
    brisane::Image source = filledMask(8, 4, 128);
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::QSAnalysisOptions previewOptions;
    brisane::QSAnalysisOptions otherOptions;
    std::optional<Task<void>> running;  // the preparation prepareWith runs
};

// Neither case gives the frame a proxy, and the recorder starts after the arrangement, so zero
// changes means the count was never raised rather than raised and lowered. Having no pass is not
// an error here: the masks can still be exported without a refusal.
TEST_F(ExportMaskPreparationTest, NothingToComputeReturnsAtOnceWithTheCountUntouched)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"drawn masks only",
         [&] {
             editRecipe([](auto& recipe) { recipe.maskLayers = {layerOf({brisane::MaskComponent(MaskKind::brush)})}; });
         }},
        {"the preview holds the subject",
         [&] {
             // The cases share one fixture, so this one puts back the subject layer that the brush
             // case replaced.
             editRecipe([](auto& recipe) { recipe.maskLayers = {layerOf({brisane::MaskComponent(MaskKind::subject)})}; });
             model().modifySegmentationCache([&](auto& cache) { cache[frame][subjectKey] = filledMask(8, 4, 255); });
         }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        PropertyChangeRecorder changes(model());

        const Outcome outcome = prepareToEnd();

        ASSERT_TRUE(outcome.value);
        EXPECT_FALSE(outcome.value->pass);
        EXPECT_EQ(changes.count(WorkspaceProperty::maskExportPreparationCount), 0);
        EXPECT_TRUE(bench.segmentation->callLog().empty());
        EXPECT_NO_THROW(model().exportComponentMasks(model().job(frame)->recipe, *outcome.value));
    }
}

// Two changes are one step up and one step down. The observed count starts at -1, so the test also
// fails if the detector is never reached.
TEST_F(ExportMaskPreparationTest, TheCountStandsAtOneWhileTheDetectorsWorkAndComesDownWithThePass)
{
    PropertyChangeRecorder changes(model());
    int countAtTheDetector = -1;

    const Outcome outcome = prepareWith({{Await::lane, [&] { countAtTheDetector = model().maskExportPreparationCount(); }}});

    ASSERT_TRUE(outcome.value && outcome.value->pass);
    EXPECT_TRUE(outcome.value->pass->keys.contains(subjectKey));
    EXPECT_EQ(countAtTheDetector, 1);
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
    EXPECT_EQ(changes.count(WorkspaceProperty::maskExportPreparationCount), 2);
}

// Unlike the case with nothing to compute, the count does move here, up and down once, because the
// missing picture is discovered only after the preparation has begun. No call reaches the fake in
// either case.
TEST_F(ExportMaskPreparationTest, APreparationThatCannotReachTheDetectorsLowersTheCountAndHasNoPass)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no proxy and a scan that cannot be scaled down", [&] { source = brisane::Image(); }},
        {"a negative of automatic film type",
         [&] {
             // The empty scan from the first case is still in place; the proxy stands in for it,
             // so what stops this case is the film type and not a missing picture.
             giveProxy();
             editRecipe([](auto& recipe) { recipe.conversionStage = brisane::ConversionStage::logDensity; });
         }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        PropertyChangeRecorder changes(model());

        const Outcome outcome = prepareToEnd();

        ASSERT_TRUE(outcome.value);
        EXPECT_FALSE(outcome.value->pass);
        EXPECT_EQ(changes.count(WorkspaceProperty::maskExportPreparationCount), 2);
        EXPECT_EQ(model().maskExportPreparationCount(), 0);
        EXPECT_TRUE(bench.segmentation->callLog().empty());
    }
}

// The cancellation arrives while the detector is held, and the detector then finishes normally.
// The preparation still ends with a value, but one without a pass, and the finished mask is not
// put in the preview's cache.
TEST_F(ExportMaskPreparationTest, ACancelledExportLowersTheCountAndSharesNothing)
{
    giveProxy();
    const Outcome outcome = prepareWith({{Await::lane, [&] { running->cancel(); }}});

    ASSERT_TRUE(outcome.value);
    EXPECT_FALSE(outcome.value->pass);
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
    EXPECT_FALSE(model().segmentationCache().contains(frame));
}

// Exercises the counting object alone: leaving its scope through an exception must lower the count
// just as a normal return does.
TEST_F(ExportMaskPreparationTest, TheCountComesDownWhenThePreparationThrows)
{
    PropertyChangeRecorder changes(model());
    try {
        MaskExportPreparationCount counted(model());
        EXPECT_EQ(model().maskExportPreparationCount(), 1);
        throw std::runtime_error("thrown while counted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
    EXPECT_EQ(changes.count(WorkspaceProperty::maskExportPreparationCount), 2);
}

// The 4096 × 1024 scan is halved to 2048 × 512, which keeps its 4 : 1 shape. The copy serves this
// run and does not become the frame's proxy.
TEST_F(ExportMaskPreparationTest, WithoutAProxyTheDetectorsReadACopyOfTheScanThatIsNotKept)
{
    source = filledMask(4096, 1024, 128);
    const Outcome outcome = prepareToEnd();

    ASSERT_TRUE(outcome.value && outcome.value->pass);
    const std::vector<brisane::Image> inputs = bench.segmentation->detectorInputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].width(), 2048);
    EXPECT_EQ(inputs[0].height(), 512);
    EXPECT_FALSE(model().proxySources().contains(frame));
}

// Each reading of the preview's analysis options guards only the step after it: the preview's
// scene analysis (cached or in flight), then the shared scene analysis, then the publication.
TEST_F(ExportMaskPreparationTest, EachReadingOfThePreviewsOptionsGuardsOnlyTheStepAfterIt)
{
    // Being a negative gives the preparation a positive to make, and so a place to wait between
    // the first and second readings.
    makeNegative();
    addSky();
    const SharedSceneAnalysisResult cachedScene = sceneOf(8, 4, std::vector<SceneClassID>(32, 0));
    const auto change = [&] { model().modifyAnalysisKeys([&](auto& keys) { keys[frame] = otherOptions; }); };
    const auto changeBack = [&] { model().modifyAnalysisKeys([&](auto& keys) { keys[frame] = previewOptions; }); };

    struct Case {
        const char* name;
        bool proxy;
        bool sceneCached;
        std::map<Await, std::function<void()>> at;
        bool sceneFromThePreview;  // the cached scene analysis, no new one
        bool sharedTask;           // a scene analysis the preview may join was registered
        bool published;
    };
    // Take the row that changes back: the first reading matches but finds nothing cached, the
    // second sees the other options and so makes a private scene analysis, and the third matches
    // again, so the masks are published. With the scene cached, a change during the positive comes
    // too late to lose the cached scene, but it still prevents publication.
    const Case cases[] = {
        {"nothing changes, scene cached", true, true, {}, true, false, true},
        {"nothing changes", true, false, {}, false, true, true},
        {"changed while the scan is scaled down", false, true, {{Await::scaleDown, change}}, false, false, false},
        {"changed while the positive is made", true, true, {{Await::positive, change}}, true, false, false},
        {"changed while the positive is made", true, false, {{Await::positive, change}}, false, false, false},
        {"changed while the positive is made, back during the run", true, false,
         {{Await::positive, change}, {Await::lane, changeBack}}, false, false, true},
        {"changed during the run", true, false, {{Await::lane, change}}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every trace of the previous case has to go, since published masks or a cached scene
        // would satisfy the next one. A registered task is cancelled before its record is dropped,
        // as the record is where its handle is found.
        model().setSegmentationCache({});
        model().setSceneAnalysisCache({});
        if (model().sceneAnalysisTask())
            model().sceneAnalysisTask()->task.cancel();
        model().setSceneAnalysisTask(std::nullopt);
        changeBack();
        model().setProxySources({});
        if (c.proxy)
            giveProxy();
        if (c.sceneCached)
            model().modifySceneAnalysisCache([&](auto& cache) {
                cache.insert_or_assign(frame, M::SceneAnalysisCacheEntry{exportSceneKey(8, 4), cachedScene});
            });
        // The fake's counters run on through all cases, so each case compares against its own
        // starting value.
        const std::size_t scenesBefore = bench.segmentation->calls("scene");
        std::optional<RVSceneAnalysisKey> registeredKey;
        std::map<Await, std::function<void()>> at = c.at;
        // The lane is always stopped, even for rows with no action there, because the registered
        // task is looked at while the detectors are held. Its key is copied before the row's
        // action runs, so a change of options cannot affect what is seen.
        at[Await::lane] = [&, action = c.at.contains(Await::lane) ? c.at.at(Await::lane) : std::function<void()>()] {
            if (model().sceneAnalysisTask())
                registeredKey = model().sceneAnalysisTask()->key;
            if (action)
                action();
        };

        const Outcome outcome = prepareWith(at);

        ASSERT_TRUE(outcome.value && outcome.value->pass);
        // Both scenes are built from the same 32 zeros, so the number of scene calls is checked as
        // well as the comparison.
        EXPECT_EQ(outcome.value->pass->sceneAnalysis == cachedScene, c.sceneFromThePreview);
        EXPECT_EQ(bench.segmentation->calls("scene") - scenesBefore, c.sceneFromThePreview ? 0u : 1u);
        // An empty registeredKey compares unequal to any key, so rows where no task was registered
        // give false. That includes the row using the cached scene, which needs no task.
        EXPECT_EQ(registeredKey == exportSceneKey(8, 4), c.sharedTask);
        EXPECT_EQ(model().segmentationCache().contains(frame), c.published);
        EXPECT_EQ(model().maskExportPreparationCount(), 0);
    }
}

TEST_F(ExportMaskPreparationTest, ThePreviewsSceneAnalysisInFlightIsJoinedOnlyWhenShared)
{
    giveProxy();
    addSky();
    const SharedSceneAnalysisResult previewsScene = sceneOf(8, 4, std::vector<SceneClassID>(32, 0));
    // The producer already holds its result while the task beside it would run for an hour. A join
    // that waited for the task instead of the producer would not end in time.
    auto producer = std::make_shared<SharedSceneAnalysis>();
    producer->resolve(previewsScene);
    const Task<SceneAnalysisResult> previewsTask = model().tasks().start(analyseForAnHour());
    const M::SceneAnalysisTaskRecord record{frame, exportSceneKey(8, 4), previewsTask, producer};

    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "other options");
        model().setSceneAnalysisTask(record);
        const std::size_t scenesBefore = bench.segmentation->calls("scene");

        // Here the export's own options vary while the preview's stay put. The private round
        // follows the shared one on the same model and must still compute its own scene and return
        // a pass.
        const Outcome outcome = runToEnd(bench, prepare(shared ? previewOptions : otherOptions));

        ASSERT_TRUE(outcome.value && outcome.value->pass);
        EXPECT_EQ(outcome.value->pass->sceneAnalysis == previewsScene, shared);
        EXPECT_EQ(bench.segmentation->calls("scene") - scenesBefore, shared ? 0u : 1u);
        // In both rounds the preview's task survives: joining it does not take it over, and a
        // private analysis does not displace it.
        EXPECT_FALSE(previewsTask.isCancelled());
        if (!shared) {
            ASSERT_TRUE(model().sceneAnalysisTask()) << "the private analysis is never registered";
            EXPECT_EQ(model().sceneAnalysisTask()->producer, producer);
        }
    }
    // Ends the hour-long task before the destructor runs the scheduler until it is idle.
    previewsTask.cancel();
}

TEST_F(ExportMaskPreparationTest, ThePreviewsPersonRegionsAreUsedOnlyWhenShared)
{
    giveProxy();
    // Made once and copied into the recipe, because the replay is looked up by this component's id
    // further down.
    const brisane::MaskComponent person = personWithHair();
    editRecipe([&](auto& recipe) { recipe.maskLayers = {layerOf({person})}; });
    bench.segmentation->people = analysisOfColumns({0, 3});  // the fake's region model is missing
    PersonRegionServiceAnalysis hair;
    // Only the last of four columns is set, which is where the person's anchor falls.
    hair.masks[brisane::PersonRegion::hair] = maskOf(4, 1, {0, 0, 0, 255});
    model().modifyPersonRegionAnalysisCache([&](auto& cache) {
        cache[frame][{anchorAt(0.75), 0, std::string(brisane::PersonRegionSemantics::modelVersion)}] = hair;
    });

    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "other options");
        const std::size_t regionRunsBefore = bench.segmentation->calls("regions@0");

        const Outcome outcome = runToEnd(bench, prepare(shared ? previewOptions : otherOptions));

        ASSERT_TRUE(outcome.value && outcome.value->pass);
        const SemanticSegmentationResult& replay = outcome.value->pass->semantic.at(person.id);
        // With the region model missing from the fake, the hair can resolve only from the
        // preview's cached analysis. The private round has to ask the model, which shows as one
        // region call and the unavailable status.
        EXPECT_EQ(replay.resolution.status,
                  shared ? SemanticReplayStatus::resolved : SemanticReplayStatus::personRegionModelUnavailable);
        EXPECT_EQ(bench.segmentation->calls("regions@0") - regionRunsBefore, shared ? 0u : 1u);
    }
}

TEST_F(ExportMaskPreparationTest, AnInvalidationDuringThePreparationLeavesTheSharedSceneAnalysisRunning)
{
    giveProxy();
    addSky();
    Gate scene;
    bench.segmentation->onCall = [&](const std::string& call) {
        if (call == "scene")
            scene.wait();
    };
    auto outcome = std::make_shared<Outcome>();
    running = model().tasks().start(detail::keepOutcome(prepare(previewOptions), outcome));
    runUntilHeld(bench, scene);
    ASSERT_TRUE(model().sceneAnalysisTask());
    // The handle is copied first because the invalidation removes the record that holds it.
    const Task<SceneAnalysisResult> shared = model().sceneAnalysisTask()->task;

    model().invalidateSceneAnalysis(frame);

    // The record goes but the task lives on, since the export is still waiting for its result.
    // Cancelling it here would leave the export without a scene.
    EXPECT_FALSE(shared.isCancelled());
    EXPECT_FALSE(model().sceneAnalysisTask());
    scene.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    bench.segmentation->onCall = nullptr;
    ASSERT_TRUE(outcome->value && outcome->value->pass && outcome->value->pass->sceneAnalysis);
    EXPECT_EQ(outcome->value->pass->sceneAnalysis->modelStatus.statusCase(), RVSceneModelStatus::Case::available);
}

// The 8 × 4 proxy becomes 4 × 8 once upright, and the scene key carries the swapped sides. For 90
// degrees and a mirror the recorded rotation is 270.
TEST_F(ExportMaskPreparationTest, ATurnedFrameIsAnalysedUprightWithTheProxysSidesSwapped)
{
    giveProxy();
    addSky();
    editRecipe([](auto& recipe) {
        recipe.rotationDegrees = 90;
        recipe.mirrored = true;
    });

    const Outcome outcome = prepareToEnd();

    ASSERT_TRUE(outcome.value && outcome.value->pass);
    EXPECT_EQ(model().sceneAnalysisRotations().at(frame), 270);
    EXPECT_EQ(outcome.value->pass->sceneAnalysisKey, exportSceneKey(4, 8));
    ASSERT_TRUE(model().sceneAnalysisCache().contains(frame)) << "handed back under the preview's own key";
    EXPECT_EQ(model().sceneAnalysisCache().at(frame).key, exportSceneKey(4, 8));
    ASSERT_EQ(bench.segmentation->detectorInputs().size(), 1u);
    EXPECT_EQ(bench.segmentation->detectorInputs()[0].width(), 8) << "the detectors read the scan's own orientation";
}

// Unlike an automatic film type, a failed positive does produce a pass, one that records why the
// subject detector could not run. The refusal comes later, when the component masks are requested
// from it.
TEST_F(ExportMaskPreparationTest, APositiveThatCannotBeMadeIsRefusedWithItsReason)
{
    giveProxy();
    addSky();
    makeNegative();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool feedFailureRecorded;  // the preview then leaves the scene out until the source or rotation changes
    };
    const Case cases[] = {
        {"the automatic positive fails",
         [&] {
             bench.segmentation->autoPositive = [](const brisane::Image&) -> brisane::Image {
                 throw std::runtime_error("no positive");
             };
         },
         true},
        {"a film type without an analysis: the scene is not asked for", [&] { analysis.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the failure recorded by the first case, which would otherwise make the second
        // appear to record one.
        model().setSceneFeedFailures({});
        c.arrange();

        const Outcome outcome = prepareToEnd();

        ASSERT_TRUE(outcome.value && outcome.value->pass);
        EXPECT_EQ(outcome.value->pass->couldNotRun.at(subjectKey), M::MaskDetectorFailure::noPositive);
        EXPECT_EQ(model().sceneFeedFailed(frame, 0), c.feedFailureRecorded);
        // The total is compared, not a difference, as the scene must not be asked for in either
        // case.
        EXPECT_EQ(bench.segmentation->calls("scene"), 0u);
        try {
            model().exportComponentMasks(model().job(frame)->recipe, *outcome.value);
            ADD_FAILURE() << "not refused";
        } catch (const ExportMaskRefusal& refusal) {
            // The message names the subject mask and its layer, although the sky layer was
            // requested too.
            EXPECT_STREQ(refusal.what(), "Its Subject mask (layer \"Mask\") could not be prepared, so nothing was written. "
                                         "The positive the mask detector reads could not be prepared for this frame; "
                                         "exporting again will try once more.");
        }
    }
}

}  // namespace
}  // namespace quessel::test
