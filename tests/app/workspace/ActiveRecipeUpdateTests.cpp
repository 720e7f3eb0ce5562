// The active recipe's update path: refused without an active frame or while it waits for a film
// base; the undo step, the versions stamped by the edit that turns a feature on, the starting
// points made custom, invalidation only when the file or the analysis options changed, the
// render or only the interaction time; the mask groups a recipe could not read, kept until the
// user sets groups; slider drags; Reconvert and Start Fresh with its alert awaited.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include <gtest/gtest.h>

#include "support/Gate.h"

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/PresenceSemantics.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using M = WorkspaceModel;
using Recipe = brisane::NegativeConversionRecipe;
namespace fs = std::filesystem;

using test::smallGreyImage;
using test::waitForAnHour;

// The group refers to its layers by id alone, so both arguments must be the very layers that stand
// in the recipe's maskLayers for the group to lead anywhere.
brisane::MaskCompound groupOf(const brisane::MaskLayer& first, const brisane::MaskLayer& second)
{
    brisane::MaskCompound group;
    group.memberLayerIDs = {first.id, second.id};
    return group;
}

// Two frames, with the first one selected and its setup render finished. Frame a is given two
// files and b only one; the second file of a is what lets a change of its input source lead to a
// different file. The tests edit a, and b serves where a second frame is needed.
class ActiveRecipeTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // The order matters. The images are in the loader before the selection, because selecting a
    // frame starts a render that reads them. That render is run to its end before anything is
    // recorded, and the recorder is built last, so the counts in a test start at zero with its own
    // first edit.
    void start()
    {
        // Renders the edits start run on a worker and read the frames' files: they can be read.
        for (const char* file : {"/scans/a.tif", "/scans/a.dng", "/scans/b.tif"})
            bench.imageLoader->setImage(file, smallGreyImage());
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif", fs::path("/scans/a.dng"));
        b = bench.addFrame("/scans/b.tif");
        model().selectFrames({a});
        // The render the selection starts ends (and stamps its analysis) before the test's own.
        bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; });
        // Calls recorded while the bench was set up are dropped, so that a test which reads the
        // list sees only its own.
        model().clearNotYetBuiltCalls();
        changes = std::make_unique<test::PropertyChangeRecorder>(model());
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the active job up afresh at each call and dereferences it unchecked, so it needs an
    // active frame, and so does edit(). A test that empties the selection has to copy the recipe
    // beforehand.
    const Recipe& recipe() { return model().activeJob()->recipe; }
    // An edit as a control makes it: a copy of the active recipe, changed, passed back.
    bool edit(const std::function<void(Recipe&)>& change, bool render = true)
    {
        // The change is made on a copy, so that the model still holds the old recipe when the new
        // one arrives: which section became custom or which feature was turned on can only be told
        // by comparing the two.
        Recipe edited = recipe();
        change(edited);
        return model().updateActiveRecipe(std::move(edited), render);
    }

    // Declared before the recorder on purpose or not, the order counts: members are destroyed in
    // reverse, so the recorder goes while the bench that supplied its model still exists.
    test::ModelTestBench bench;
    // Announced changes since the trace was last cleared: a scheduled save sets persistTask.
    std::unique_ptr<test::PropertyChangeRecorder> changes;
    // Counts how often the task was set, not how often the store wrote: five edits in a row give 5
    // here.
    int savesScheduled() const { return changes->count(WorkspaceProperty::persistTask); }
    Uuid a;
    Uuid b;
};

// Five edits 300 ms apart take the exposure from 0.1 to 0.5. They fold into a single undo step,
// yet each one by itself asks for a render, refreshes the mask overlay and schedules a save, hence
// one stack entry beside three counts of 5.
TEST_F(ActiveRecipeTest, AnExposureDragIsOneStepInvalidatesNothingAndRendersDebounced)
{
    // An empty analysis and a grey preview are planted as witnesses. Only their presence is
    // checked afterwards, so their content is of no account; exposure changes neither the file nor
    // the analysis options, and both must still be there.
    model().modifyAnalyses([&](auto& analyses) { analyses[a] = {}; });
    model().modifySourcePreviews([&](auto& previews) { previews[a] = smallGreyImage(); });
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder overlay(model());
    test::Gate render;  // the passes the drag starts wait in the engine until the checks are done
    // With the gate closed no pass can finish and move the preview state on, so the check for
    // Adjusted sees the state the edits left. The engine holds a plain pointer to this local,
    // which is why it is set back to null at the end.
    bench.engine->renderGate = &render;

    // The steps are spaced in virtual time, so the drag takes 1.5 seconds on the scheduler's clock
    // and the gap between two edits is exactly 300 ms on each run.
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(edit([&](Recipe& r) { r.exposure = 0.1 * step; }));
        bench.scheduler.advance(300ms);
    }

    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_DOUBLE_EQ(recipe().exposure, 0.5);
    EXPECT_TRUE(model().analyses().contains(a));
    EXPECT_TRUE(model().sourcePreviews().contains(a));
    EXPECT_TRUE(model().activeJob()->previewState.is<brisane::ConversionPreviewState::Adjusted>());
    EXPECT_EQ(recipe().qsToneStartingPointID, "custom") << "also without a starting point before";
    // Exposure counts as a tone change. The color section had no starting point and was not
    // touched, so its id must stay empty and not turn custom as well.
    EXPECT_FALSE(recipe().qsColorStartingPointID);
    EXPECT_EQ(renders.count(), 5);
    EXPECT_EQ(overlay.count(WorkspaceProperty::maskOverlayRunToken), 5) << "the overlay refreshed (no layer: cleared)";
    EXPECT_EQ(savesScheduled(), 5);
    // The gate and the two listeners are locals that go before the bench does. The waiting passes
    // are therefore let through and run to their end here, before the engine's pointer is cleared
    // and the gate is destroyed.
    render.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
    bench.engine->renderGate = nullptr;
}

// Each case starts from tone "film" version 2 and color "daylight", makes one edit and names the
// two ids expected after it. An edit that itself sets the starting point's id or version counts as
// applying that starting point, so its values do not make the section custom.
TEST_F(ActiveRecipeTest, StartingPointsBecomeCustomOnlyForHandMadeChangesOfTheirSection)
{
    struct Case {
        const char* what;
        std::function<void(Recipe&)> change;
        // The ids expected after the edit; they are optional only to compare directly with the
        // recipe's optional fields, and each case gives both.
        std::optional<std::string> tone;
        std::optional<std::string> color;
    };
    // Tint touches only the color section and the tone curve only the tone section, while
    // saturation touches neither. The last two rows change contrast, a value of the tone section,
    // and must still not end as custom.
    const Case cases[] = {
        {"tint", [](Recipe& r) { r.tint = 5; }, "film", "custom"},
        {"saturation", [](Recipe& r) { r.saturation = 10; }, "film", "daylight"},
        {"a point of the tone curve", [](Recipe& r) { (void)r.toneCurve.addPoint(0.5, 0.6, brisane::ToneCurveChannel::master); }, "custom", "daylight"},
        {"a chosen tone starting point with its values",
         [](Recipe& r) {
             // The id and the contrast arrive in the same edit, so "soft" has to win over
             // "custom".
             r.qsToneStartingPointID = "soft";
             r.contrast = -10;
         },
         "soft", "daylight"},
        {"a new version of the same starting point",
         [](Recipe& r) {
             // The id stays "film" and only the version goes from 2 to 3. That alone has to mark
             // the contrast of 12 as coming from the starting point; a comparison of ids by
             // themselves would call it hand-made.
             r.qsToneStartingPointVersion = 3;
             r.contrast = 12;
         },
         "film", "daylight"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::size_t at = *model().jobIndex(a);
        // The job is written directly, past updateActiveRecipe, so that setting up the starting
        // points is not itself judged as an edit. The fresh Recipe() also wipes what the case
        // before it left behind.
        model().modifyJobs([&](M::FrameList& jobs) {
            jobs[at].recipe = Recipe();
            jobs[at].recipe.qsToneStartingPointID = "film";
            jobs[at].recipe.qsToneStartingPointVersion = 2;
            jobs[at].recipe.qsColorStartingPointID = "daylight";
        });

        ASSERT_TRUE(edit(test.change));

        EXPECT_EQ(recipe().qsToneStartingPointID, test.tone);
        // A custom section carries no version, the others still have one. Only its presence is
        // compared: "film" may hold 2 or 3 depending on the case.
        EXPECT_EQ(recipe().qsToneStartingPointVersion.has_value(), test.tone != "custom");
        EXPECT_EQ(recipe().qsColorStartingPointID, test.color);
    }
}

// Two rules stand side by side here. The profile version comes and goes with the profile, while
// the presence version, once a texture of 20 has stamped it, stays when the texture returns to 0.
TEST_F(ActiveRecipeTest, VersionsAreStampedByTheEditThatTurnsAFeatureOnAndThenStay)
{
    const std::string profileVersion = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    ASSERT_TRUE(edit([](Recipe& r) { r.qsConversionProfile = brisane::QSConversionProfile::technical; }));
    EXPECT_EQ(recipe().qsConversionProfileVersion, profileVersion);
    ASSERT_TRUE(edit([](Recipe& r) { r.qsConversionProfile = brisane::QSConversionProfile::neutral; }));
    EXPECT_FALSE(recipe().qsConversionProfileVersion) << "the profile version follows the profile";

    ASSERT_TRUE(edit([](Recipe& r) { r.exposure = 1; }));
    EXPECT_FALSE(recipe().presenceAlgorithmVersion) << "a recipe that never uses presence carries no version";
    ASSERT_TRUE(edit([](Recipe& r) { r.texture = 20; }));
    EXPECT_EQ(recipe().presenceAlgorithmVersion, std::string(brisane::PresenceSemantics::version));
    ASSERT_TRUE(edit([](Recipe& r) { r.texture = 0; }));
    EXPECT_EQ(recipe().presenceAlgorithmVersion, std::string(brisane::PresenceSemantics::version));

    // Only the layer has dehaze, 15, and the recipe's own value is left alone, so the version can
    // come from nowhere but the search through the layers.
    brisane::MaskLayer layer;
    layer.dehaze = 15;
    ASSERT_TRUE(edit([&](Recipe& r) { r.maskLayers = {layer}; }));
    EXPECT_EQ(recipe().dehazeAlgorithmVersion, std::string(brisane::DehazeSemantics::version)) << "a layer's dehaze counts";

    // The fixture's bench was given no denoise runtime, so there is no version to stamp. The edit
    // is accepted all the same and the version field stays empty.
    ASSERT_TRUE(edit([](Recipe& r) { r.denoiseAmount = 0.4; }));
    EXPECT_FALSE(recipe().denoiseModelVersion) << "the denoise model is not loaded";
}

// Uses its own bench and not the fixture, whose model already exists when a test body starts: here
// the two runtimes are in place before makeModel. The strings given to them are the ones the
// recipe must carry, and one edit that turns both features on has to stamp both.
TEST(ActiveRecipeModels, DenoiseAndSharpenGetTheLoadedModelsVersions)
{
    test::ModelTestBench bench;
    bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-2");
    bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("sharpen-3");
    WorkspaceModel& model = bench.makeModel();
    const Uuid frame = bench.addFrame("/scans/a.tif");
    model.selectFrames({frame});
    Recipe edited = model.activeJob()->recipe;
    edited.denoiseAmount = 0.3;
    edited.sharpenAmount = 0.2;

    ASSERT_TRUE(model.updateActiveRecipe(edited, true));

    EXPECT_EQ(model.activeJob()->recipe.denoiseModelVersion, "scunet-2");
    EXPECT_EQ(model.activeJob()->recipe.sharpenModelVersion, "sharpen-3");
}

// Works because frame a has two files. A sample, a decoded preview and an analysis all belong to
// the file they were taken from, so a switch to the other file must drop all three.
TEST_F(ActiveRecipeTest, ChangingTheInputSourceDropsTheFilmBaseAndTheDecodedSource)
{
    model().modifyAnalyses([&](auto& analyses) { analyses[a] = {}; });
    model().modifySourcePreviews([&](auto& previews) { previews[a] = smallGreyImage(); });
    const std::size_t at = *model().jobIndex(a);
    // The sample is put into the job directly, so that it is in the old recipe before the edit and
    // is copied by edit() into the new one; the edit has to remove it although the caller passed
    // it along.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].recipe.filmBaseSample = brisane::FilmBaseSample{}; });

    ASSERT_TRUE(edit([](Recipe& r) { r.qsInputSource = brisane::QSInputSource::rgbScan; }));

    EXPECT_FALSE(recipe().filmBaseSample) << "a sample of the other file is dropped";
    EXPECT_FALSE(model().analyses().contains(a));
    EXPECT_FALSE(model().sourcePreviews().contains(a)) << "the frame converts from another file";

    // The first half has just dropped the preview and the sample, so both are put back. The film
    // type then changes the analysis options but not the file, which separates the two reasons for
    // invalidation.
    model().modifySourcePreviews([&](auto& previews) { previews[a] = smallGreyImage(); });
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].recipe.filmBaseSample = brisane::FilmBaseSample{}; });
    ASSERT_TRUE(edit([](Recipe& r) { r.filmType = brisane::FilmType::colorNegative; }));
    EXPECT_TRUE(recipe().filmBaseSample) << "same file: the sample stays";
    EXPECT_TRUE(model().sourcePreviews().contains(a)) << "same file, other analysis options: the decode stays";
}

TEST_F(ActiveRecipeTest, TurningDenoiseOffStopsThePreviewDenoise)
{
    // The amount must be above zero first, or the later edit to 0 would not be a change that turns
    // denoise off.
    ASSERT_TRUE(edit([](Recipe& r) { r.denoiseAmount = 0.5; }));
    model().setDenoiseFullWalkFailure(M::DenoiseLocalFailureKey{a, {}});
    // The task sleeps far longer than the test runs, so it cannot end by itself. The handle is
    // kept beside the record, because the record is gone by the time the cancellation is checked.
    const Task<void> proxy = model().tasks().start(waitForAnHour());
    model().setDenoiseProxyTask(M::DenoiseTaskRecord{a, {}, Uuid::random(), proxy});

    // From 0.5 to 0.2 the amount changes but stays above zero, and the task must survive; only the
    // step to 0 cancels it, empties the record and forgets the noted failure.
    ASSERT_TRUE(edit([](Recipe& r) { r.denoiseAmount = 0.2; }));
    EXPECT_FALSE(proxy.isCancelled()) << "still denoising";
    ASSERT_TRUE(edit([](Recipe& r) { r.denoiseAmount = 0; }));

    EXPECT_TRUE(proxy.isCancelled());
    EXPECT_FALSE(model().denoiseProxyTask());
    EXPECT_FALSE(model().denoiseFullWalkFailure());
}

TEST_F(ActiveRecipeTest, AChangeThatCannotAlterTheImageOnlyNotesTheInteraction)
{
    // The clock is moved on first, so that an interaction time left over from the setup cannot be
    // mistaken for the one this edit notes.
    bench.scheduler.advance(5s);
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder overlay(model());

    // A new layer without any adjustment leaves the picture as it is, so the caller passes false
    // for the render. The edit is still stored: the overlay is refreshed and a save scheduled,
    // only the render request is left out.
    ASSERT_TRUE(edit([](Recipe& r) { r.maskLayers.emplace_back(); }, false));

    EXPECT_EQ(model().lastInteractionDate(), bench.scheduler.wallClock().now());
    EXPECT_EQ(renders.count(), 0);
    EXPECT_EQ(overlay.count(WorkspaceProperty::maskOverlayRunToken), 1);
    EXPECT_EQ(savesScheduled(), 1);
}

TEST_F(ActiveRecipeTest, WithoutAnActiveFrameNothingHappens)
{
    // Copied while the frame is still active, since neither recipe() nor edit() can be used once
    // the selection is empty; updateActiveRecipe is therefore called directly.
    Recipe edited = recipe();
    model().selectFrames({});
    // Drops whatever the deselection recorded, so that the empty list at the end speaks for the
    // refused update alone.
    model().clearNotYetBuiltCalls();

    EXPECT_FALSE(model().updateActiveRecipe(edited, true));
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_TRUE(model().notYetBuiltCalls().empty());
}

TEST_F(ActiveRecipeTest, AFrameWaitingForAFilmBaseRefusesTheEditWithOneNoticeASecond)
{
    // The guard goes by this set of ids. A refused edit has to leave no trace but the notice: same
    // recipe, no undo step and no announced change of the jobs.
    model().setFilmBaseApplyPendingIDs({a});
    const Recipe before = recipe();
    // This recorder is built after the pending ids were set and hides the fixture's member of the
    // same name, so the counts below cover only the refusals.
    test::PropertyChangeRecorder changes(model());

    EXPECT_FALSE(edit([](Recipe& r) { r.exposure = 1; }));
    EXPECT_FALSE(edit([](Recipe& r) { r.exposure = 2; }));

    EXPECT_EQ(recipe(), before);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
    EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNoticeToken), 1) << "the same notice within a second is not posted again";
    EXPECT_EQ(changes.count(WorkspaceProperty::jobs), 0);

    // The first two refusals fall on the same instant of the virtual clock and share one notice.
    // One full second later the third is outside the interval and posts the second.
    bench.scheduler.advance(1s);
    EXPECT_FALSE(edit([](Recipe& r) { r.exposure = 3; }));
    EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNoticeToken), 2);

    // One waiting frame among those asked about is enough to refuse them all: only a is pending,
    // yet a and b together fail, with the wording for several frames, while b alone passes.
    EXPECT_FALSE(model().checkNotAwaitingFilmBase({a, b}));
    EXPECT_EQ(model().filmBaseApplyNotice(), "Some of these frames are waiting for the film base");
    EXPECT_TRUE(model().checkNotAwaitingFilmBase({b}));
}

TEST_F(ActiveRecipeTest, UnreadableMaskGroupsStayUntilTheUserSetsGroups)
{
    brisane::MaskLayer first;
    brisane::MaskLayer second;
    const auto unreadable = brisane::RecipeUnknownValue::string("groups of a later version");
    const std::size_t at = *model().jobIndex(a);
    // The recipe is given unreadable groups beside an empty maskCompounds, the state in which an
    // edit could lose them unnoticed.
    model().modifyJobs([&](M::FrameList& jobs) {
        jobs[at].recipe.maskLayers = {first, second};
        jobs[at].recipe.unreadableMaskCompounds = unreadable;
    });

    ASSERT_TRUE(edit([](Recipe& r) { r.exposure = 1; }));
    // Changing a layer is not setting groups, even though groups are made of layers.
    ASSERT_TRUE(edit([](Recipe& r) { r.maskLayers[0].exposure = 0.5; }));
    EXPECT_EQ(recipe().unreadableMaskCompounds, unreadable) << "other edits keep them";

    ASSERT_TRUE(edit([&](Recipe& r) { r.maskCompounds = {groupOf(first, second)}; }));
    EXPECT_FALSE(recipe().unreadableMaskCompounds) << "the user's groups replace them";

    // false undoes and true redoes. The unreadable value has to travel with the recipe in both
    // directions, so it returns with the undo and goes again with the redo.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe().unreadableMaskCompounds, unreadable) << "undo restores the whole recipe";
    model().undoOrRedo(true);
    EXPECT_FALSE(recipe().unreadableMaskCompounds);

    ASSERT_TRUE(edit([](Recipe& r) { r.maskCompounds.clear(); }));
    EXPECT_FALSE(recipe().unreadableMaskCompounds) << "gone for good, also once the groups are all removed";
}

// Starts and ends are counted, so that overlapping drags do not end each other: two starts and one
// end leave 1. An end without a start must leave 0, because a count of -1 would swallow the next
// start.
TEST_F(ActiveRecipeTest, SliderStreamsCountDragsAndNeverGoBelowZero)
{
    // Parked by hand, so that the stray end of a drag that follows has something to let go.
    model().setParkedQuietPoint(model().activeJobID());
    model().setSliderStreamActive(false);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_FALSE(model().parkedQuietPoint()) << "a parked quiet point may go all the same";

    model().setSliderStreamActive(true);
    model().setSliderStreamActive(true);
    model().setSliderStreamActive(false);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
}

// Only the mask tool is left: with crop active the call must change nothing.
TEST_F(ActiveRecipeTest, LeavingTheMaskToolLeavesOtherTools)
{
    model().setActiveTool(M::Tool::crop);
    model().exitMaskTool();
    EXPECT_EQ(model().activeTool(), M::Tool::crop);
    model().setActiveTool(M::Tool::mask);
    model().exitMaskTool();
    EXPECT_FALSE(model().activeTool());
}

// Four queued frames, the first one active. The first three carry the same set of edits and the
// fourth keeps its fresh recipe, for the cases that need a frame of their own.
class ReconvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        for (const char* name : {"/scans/1.tif", "/scans/2.tif", "/scans/3.tif", "/scans/4.tif"})
            frames.push_back(bench.addFrame(name));
        model().selectFrames({frames[0]});
        for (std::size_t at = 0; at < 3; ++at)
            model().modifyJobs([&](M::FrameList& jobs) { edited(jobs[at].recipe); });
        model().clearNotYetBuiltCalls();
    }

    // Mixes what the reset keeps, such as the profile with its version and the film-base sample,
    // with what it removes, such as rotation, exposure and spots. A reset that clears too much
    // shows as well as one that clears too little.
    static void edited(Recipe& recipe)
    {
        recipe.filmType = brisane::FilmType::colorNegative;
        recipe.qsInputSource = brisane::QSInputSource::rgbScan;
        recipe.qsConversionProfile = brisane::QSConversionProfile::technical;
        // Set by hand, because this recipe is written straight into the job and no edit stamps the
        // version.
        recipe.qsConversionProfileVersion = "qs-profile-v3";
        recipe.qsPreSaturation = 1.2;
        recipe.qsAnalysisEdgeExclusion = 0.05;
        recipe.filmBaseSample = brisane::FilmBaseSample{};
        recipe.rotationDegrees = 90;
        recipe.cropRect = brisane::CGRectCodable{0.1, 0.1, 0.5, 0.5};
        recipe.exposure = 1;
        recipe.spots = {brisane::HealSpot{}};
        recipe.maskLayers = {brisane::MaskLayer{}};
    }

    WorkspaceModel& model() { return bench.model(); }
    // Starts the confirmation as a task and returns at once. Nothing is reset until the scheduler
    // has run up to the alert, the host has answered and the scheduler has run again. The ids are
    // moved into the call, as the task goes on after the caller has returned.
    Task<void> reconvert(M::FrameIDSet ids) { return model().tasks().start(model().confirmReconvertAndStartFresh(std::move(ids))); }

    test::ModelTestBench bench;
    std::vector<Uuid> frames;
};

TEST_F(ReconvertTest, CancelChangesNothingAndConfirmingIsOneStepThatUndoRevertsForAll)
{
    const M::FrameIDSet three = {frames[0], frames[1], frames[2]};
    // Copies in queue order, so that the same index finds a frame and its earlier recipe; they
    // serve for the cancel, the reset and the undo.
    std::vector<Recipe> before;
    for (std::size_t at = 0; at < 3; ++at)
        before.push_back(model().jobs()[at].recipe);
    Task<void> cancelled = reconvert(three);
    bench.scheduler.runUntilIdle();
    ASSERT_EQ(bench.host->alerts.size(), 1u);
    const ModelHost::Alert& alert = bench.host->alerts[0];
    EXPECT_EQ(alert.message, "Reconvert and Start Fresh for 3 Images?");
    EXPECT_EQ(alert.style, ModelHost::AlertStyle::warning);
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, "Reconvert and Start Fresh");
    EXPECT_EQ(alert.buttons[1].title, "Cancel");
    // The answer is the button's index: 1 is Cancel and 0 confirms.
    ASSERT_TRUE(bench.host->answerAlert(1));
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(cancelled.isDone());
    EXPECT_EQ(model().jobs()[0].recipe, before[0]);
    EXPECT_TRUE(model().undoStack().empty());

    // State kept outside the recipe is planted so that each kind can show its own rule: the
    // thumbnail of the second frame must go, its film-base mark must stay, and the third frame's
    // heal generation must move on.
    model().modifyDisplayThumbnails([&](auto& thumbnails) { thumbnails[frames[1]] = smallGreyImage(); });
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[frames[1]] = M::AppliedFilmBaseMark{Uuid::random(), "Portra"}; });
    // The expected value afterwards is 7: the generation counts on from 6 and does not start over
    // when the spots are removed.
    model().modifyHealSpotGenerationByJobID([&](auto& generations) { generations[frames[2]] = 6; });
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    model().modifyJobs([&](M::FrameList& jobs) { jobs[2].previewState = failed; });
    model().clearNotYetBuiltCalls();
    // Both counters are made after the preparation, so they cover the confirmed reset alone: one
    // render and one save for three frames.
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder changes(model());
    Task<void> confirmed = reconvert(three);
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(bench.host->answerAlert(0));
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(confirmed.isDone());

    ASSERT_EQ(model().undoStack().size(), 1u);
    for (std::size_t at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        const brisane::NegativeConversionJob& job = model().jobs()[at];
        // The whole recipe is compared with the reset of its earlier copy. The checks after it
        // name single fields with fixed values, since a mistake inside the reset itself would be
        // the same on both sides here.
        EXPECT_EQ(job.recipe, before[at].qsResettingEditsForReanalysis());
        EXPECT_EQ(job.recipe.qsConversionProfileVersion, "qs-profile-v3") << "kept with its profile";
        EXPECT_TRUE(job.recipe.filmBaseSample);
        EXPECT_EQ(job.recipe.rotationDegrees, 0);
        EXPECT_TRUE(job.recipe.spots.empty());
        // The active frame's render may already have moved its state on; the others wait.
        if (at != 0) {
            EXPECT_TRUE(job.previewState.is<brisane::ConversionPreviewState::Adjusted>()) << "a failed frame too";
        }
    }
    EXPECT_FALSE(model().displayThumbnails().contains(frames[1]));
    EXPECT_TRUE(model().appliedFilmBaseByJobID().contains(frames[1])) << "the applied film base stays with its sample";
    EXPECT_EQ(model().healSpotGenerationByJobID().at(frames[2]), 7);
    EXPECT_EQ(renders.count(), 1) << "the active frame was reset";
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1) << "one save scheduled";

    // One undo must bring back all three recipes, which also shows that they were stored as a
    // single step.
    model().undoOrRedo(false);
    for (std::size_t at = 0; at < 3; ++at)
        EXPECT_EQ(model().jobs()[at].recipe, before[at]) << at;
}

TEST_F(ReconvertTest, TheGuardIsAskedAgainAfterTheAlertAndFramesAreFoundAgain)
{
    Task<void> refused = reconvert({frames[1]});
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.host->alerts.at(0).message, "Reconvert and Start Fresh?");
    model().setFilmBaseApplyPendingIDs({frames[1]});  // an apply started while the alert was open
    ASSERT_TRUE(bench.host->answerAlert(0));
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(refused.isDone());
    EXPECT_TRUE(model().undoStack().empty());
    // Still 1, the value from the setup, so the confirmed alert reset nothing.
    EXPECT_EQ(model().jobs()[1].recipe.exposure, 1);
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");

    model().setFilmBaseApplyPendingIDs({});
    // Asks for two frames and takes the first away while the alert is open. The third frame then
    // moves from position 2 to 1, so the task must look frames up by id after the answer; a
    // position remembered from before would miss it.
    Task<void> removedMeanwhile = reconvert({frames[1], frames[2]});
    bench.scheduler.runUntilIdle();
    (void)model().removeFrames({frames[1]});
    ASSERT_TRUE(bench.host->answerAlert(0));
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(removedMeanwhile.isDone());
    EXPECT_EQ(model().job(frames[2])->recipe.exposure, 0) << "the frame still queued is reset";

    // This alert is left unanswered. The second request comes when the frame is already waiting
    // for a film base and must end before asking, so one alert stays open and only the first task
    // is unfinished.
    Task<void> waiting = reconvert({frames[3]});
    bench.scheduler.runUntilIdle();
    model().setFilmBaseApplyPendingIDs({frames[3]});
    Task<void> refusedAtOnce = reconvert({frames[3]});
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.host->waitingAlertCount(), 1u) << "a frame waiting for a film base is not asked about";
    EXPECT_TRUE(refusedAtOnce.isDone());
    EXPECT_FALSE(waiting.isDone());
}

// The text depends on whether the profile matters for at least one of the frames. A chosen film
// type decides by itself; with the automatic type the analysis does, and only a clear
// black-and-white result leaves the profile out.
TEST_F(ReconvertTest, TheInformativeTextNamesTheProfileWhenAColourNegativeIsAmongTheFrames)
{
    const std::string longer = "This removes tone and color adjustments, masks, healing, denoise, crop, straighten, "
                               "rotation, and mirror. Input Source, Film Type, Profile, Pre-Saturation, Density "
                               "Endpoint Inset, and the film-base sample are preserved.";
    const std::string shorter = "This removes tone and color adjustments, masks, healing, denoise, crop, straighten, "
                                "rotation, and mirror. Input Source, Film Type, Density Endpoint Inset, and the "
                                "film-base sample are preserved.";
    // Fills in only the classification, the one part of the analysis that the cases vary.
    auto analysed = [](brisane::QSFilmTypeClassification classification) {
        brisane::NegativeAutoAnalysis analysis;
        analysis.filmTypeDetection.classification = classification;
        return analysis;
    };
    using C = brisane::QSFilmTypeClassification;
    using F = brisane::FilmType;
    struct Case {
        const char* what;
        F filmType;
        // Empty means that the frame has no analysis at all, which is not the same as an uncertain
        // one, though both give the longer text.
        std::optional<C> analysis;
        brisane::ConversionStage stage;
        bool longer;
    };
    const Case cases[] = {
        {"black and white by choice", F::blackAndWhite, std::nullopt, brisane::ConversionStage::logDensity, false},
        {"colour negative by choice", F::colorNegative, std::nullopt, brisane::ConversionStage::logDensity, true},
        {"automatic, classified black and white", F::automatic, C::blackAndWhite, brisane::ConversionStage::logDensity, false},
        {"automatic, uncertain", F::automatic, C::uncertain, brisane::ConversionStage::logDensity, true},
        {"automatic, not analysed", F::automatic, std::nullopt, brisane::ConversionStage::logDensity, true},
        {"the identity stage", F::colorNegative, std::nullopt, brisane::ConversionStage::identity, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().modifyJobs([&](M::FrameList& jobs) {
            jobs[3].recipe.filmType = test.filmType;
            jobs[3].recipe.conversionStage = test.stage;
            jobs[0].recipe.filmType = F::blackAndWhite;  // the other frame never names the profile
        });
        model().modifyAnalyses([&](auto& analyses) {
            // Erased in each case, or the uncertain result of one row would still be there for the
            // next, which is about a frame without an analysis.
            analyses.erase(frames[3]);
            if (test.analysis)
                analyses[frames[3]] = analysed(*test.analysis);
        });
        // The first frame is always black and white, so a longer text comes from the fourth: one
        // colour frame among several is enough.
        EXPECT_EQ(model().resetConfirmationText({frames[0], frames[3]}), test.longer ? longer : shorter);
    }
}

}  // namespace
}  // namespace quessel
