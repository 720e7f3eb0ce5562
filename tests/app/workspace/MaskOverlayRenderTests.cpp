// The mask overlay render on the manual scheduler with a fake engine the tests hold and release:
// what a render sends to the engine, when it publishes, how refreshes during it collapse into one
// follow-up, what each of its stops clears, and what it tells the painted-mask recomposition.

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/model/HealSpot.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using P = WorkspaceProperty;

brisane::Image greyImage(int level, int width = 6, int height = 4)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC1, cv::Scalar(level)), brisane::ColorSpace::sRGB());
}

brisane::Image colourImage(int level)
{
    return brisane::makeImage(cv::Mat(4, 6, CV_8UC3, cv::Scalar(level, level, level)), brisane::ColorSpace::sRGB());
}

int levelOf(const brisane::Image& image)
{
    return image.isNull() ? -1 : image.row(0)[0];
}

using test::waitForAnHour;

// What the overlay render did to a painted-mask recomposition recorded before it, waiting for
// its overlay half only with its line shown.
constexpr const char* waiting = "waiting";      // told nothing: the record still waits
constexpr const char* succeeded = "succeeded";  // the overlay half finished: "Painted mask updated."
constexpr const char* failed = "failed";        // the overlay half failed: its failure line
constexpr const char* cleared = "cleared";      // record and line gone without a message

// A model over fakes with two queued frames, each holding the layers "First" and "Second" and a
// source preview, the first frame active. Each layer's overlay from the fake engine is a grey
// level of its own: 100 for the first, 200 for the second. A render waits at the first gate
// that is still shut.
class OverlayScene {
public:
    OverlayScene()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().selectFrames({frame});
        EXPECT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight(); }));  // its first pass fails
        bench.scheduler.runUntilIdle();
        first.name = "First";
        second.name = "Second";
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.maskLayers = {first, second};
            jobs[1].recipe.maskLayers = {first, second};
        });
        model().modifySourcePreviews([&](auto& images) {
            images[frame] = colourImage(10);
            images[other] = colourImage(20);
        });
        bench.engine->maskPreviewAnswer = [firstID = first.id](const test::FakeEngine::MaskPreviewCall& call) {
            return greyImage(call.layer.id == firstID ? 100 : 200);
        };
    }
    ~OverlayScene()
    {
        for (test::Gate& gate : gates)
            gate.open();
        bench.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    const brisane::NegativeConversionRecipe& recipe() { return model().jobs()[0].recipe; }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](auto& jobs) { edit(jobs[0].recipe); });
    }
    std::size_t engineCalls() const { return bench.engine->maskPreviewCalls().size(); }
    test::FakeEngine::MaskPreviewCall lastCall() const { return bench.engine->maskPreviewCalls().back(); }
    long callsOf(const std::string& call) { return std::ranges::count(model().notYetBuiltCalls(), call); }
    // Records a painted-mask recomposition for the active frame's recipe that waits for the
    // overlay half only, and lets its meter show the line.
    void recordRecomposition()
    {
        model().startBrushRecomposition(frame, recipe(), true, false);
        bench.scheduler.advance(300ms);
        ASSERT_TRUE(model().brushRecompositionProgress());
        ASSERT_TRUE(model().brushRecompositionStatus());
    }
    std::string recompositionOutcome()
    {
        if (model().brushRecompositionProgress())
            return waiting;
        const auto& status = model().brushRecompositionStatus();
        if (!status)
            return cleared;
        if (status->isFailure)
            return failed;
        return status->message == "Painted mask updated." ? succeeded : "line: " + status->message;
    }
    // Runs the main thread until no overlay render is left running.
    void settleOverlay()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            const std::optional<Task<void>>& task = model().maskOverlayTask();
            return !task || task->isDone();
        }));
    }
    // The mask tool on the first layer, its renders not held; the first one ended.
    void showOverlayUnheld()
    {
        model().setSelectedMaskLayerID(first.id);  // chosen first, so that the tool starts one render
        model().setActiveTool(Tool::mask);
        settleOverlay();
        ASSERT_EQ(model().selectedMaskLayerID(), first.id);
    }
    // The mask tool on the first layer with its first render ended, a recomposition recorded,
    // then a refresh's render held at the first gate.
    void startHeldRender()
    {
        showOverlayUnheld();
        recordRecomposition();
        callsBeforeHeld = engineCalls();
        model().clearNotYetBuiltCalls();
        bench.engine->maskPreviewGate = &gates[0];
        model().refreshMaskOverlay();
        test::runUntilHeld(bench, gates[0]);
        ASSERT_EQ(engineCalls(), callsBeforeHeld + 1);
    }
    std::size_t rendersSinceHeld() const { return engineCalls() - callsBeforeHeld; }
    // Opens gate `index` (a render after it waits at the next one) and runs the main thread
    // until the render held there has ended.
    void release(std::size_t index, std::optional<Task<void>> held)
    {
        test::runUntilHeld(bench, gates[index]);  // so that it read its gate before the next is set
        bench.engine->maskPreviewGate = &gates[index + 1];
        gates[index].open();
        ASSERT_TRUE(held);
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return held->isDone(); }));
        bench.scheduler.runUntilIdle();
    }

    test::ModelTestBench bench;
    test::Gate gates[3];
    brisane::Uuid frame;
    brisane::Uuid other;
    brisane::MaskLayer first;
    brisane::MaskLayer second;
    std::size_t callsBeforeHeld = 0;
};

TEST(MaskOverlayRender, ARenderPublishesTheSelectedLayersOverlayAndTellsTheRecomposition)
{
    OverlayScene s;
    s.startHeldRender();
    const test::FakeEngine::MaskPreviewCall call = s.lastCall();
    EXPECT_EQ(call.layer, s.first);
    EXPECT_EQ(call.recipe, s.recipe());
    EXPECT_EQ(levelOf(call.source), 10) << "the frame's source preview";
    const std::optional<Task<void>> held = s.model().maskOverlayTask();
    ASSERT_TRUE(held);
    s.model().clearNotYetBuiltCalls();

    s.release(0, held);

    EXPECT_EQ(levelOf(s.model().maskOverlayImage()), 100);
    EXPECT_FALSE(s.model().maskOverlayTask());
    EXPECT_EQ(s.recompositionOutcome(), succeeded);
}

// What a render held at the engine does once the engine answers, after the test acted.
TEST(MaskOverlayRender, EdgeCasesOfARenderInFlight)
{
    const int previous = 50;
    struct Case {
        const char* what;
        std::function<void(OverlayScene&)> during;  // while the first render is held
        bool engineThrows;
        std::size_t renders;  // engine calls in all
        int imageAfterFirst;  // the overlay's grey level once the first render ended (-1: none)
        std::string toldAfterFirst;  // the recomposition, by then
        int imageAtEnd;
        std::string toldAtEnd;
    };
    const Case cases[] = {
        {"ten refreshes: exactly one more render, started when the first completes",
         [](OverlayScene& s) {
             for (int refresh = 0; refresh < 10; ++refresh)
                 s.model().refreshMaskOverlay();
         },
         false, 2, 100, waiting, 100, succeeded},
        {"another layer: its image dropped, the previous kept until the follow-up publishes",
         [](OverlayScene& s) { s.model().setSelectedMaskLayerID(s.second.id); }, false, 2, previous, waiting, 200,
         succeeded},
        {"another frame: nothing published, the overlay half failed",
         [](OverlayScene& s) { s.model().setActiveJobID(s.other); }, false, 1, previous, failed, previous, failed},
        {"a stale run token, the task not cancelled: nothing published, nothing told",
         [](OverlayScene& s) { s.model().modifyMaskOverlayRunToken([](int& token) { ++token; }); }, false, 1,
         previous, waiting, previous, waiting},
        {"the task cancelled, its token current: nothing published, the overlay half failed",
         [](OverlayScene& s) { s.model().maskOverlayTask()->cancel(); }, false, 1, previous, failed, previous,
         failed},
        {"an engine error: the old image kept, the overlay half failed", [](OverlayScene&) {}, true, 1, previous,
         failed, previous, failed},
        {"the overlay hidden: cleared, the overlay half succeeded, nothing published later",
         [](OverlayScene& s) { s.model().setMaskOverlayVisible(false); }, false, 1, -1, succeeded, -1, succeeded},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OverlayScene s;
        if (test.engineThrows)
            s.bench.engine->maskPreviewAnswer = [](const auto&) -> brisane::Image { throw std::runtime_error("no"); };
        s.startHeldRender();
        s.model().setMaskOverlayImage(greyImage(previous));
        const std::optional<Task<void>> held = s.model().maskOverlayTask();
        const int token = s.model().maskOverlayRunToken();
        s.model().clearNotYetBuiltCalls();
        test.during(s);
        const std::optional<Task<void>> referenced = s.model().maskOverlayTask();

        s.release(0, held);
        EXPECT_EQ(levelOf(s.model().maskOverlayImage()), test.imageAfterFirst) << "after the first render";
        EXPECT_EQ(s.recompositionOutcome(), test.toldAfterFirst) << "after the first render";
        if (s.model().maskOverlayRunToken() != token) {
            EXPECT_EQ(s.model().maskOverlayTask(), referenced) << "a stale render leaves the reference as it is";
        }
        if (test.renders > 1) {
            EXPECT_FALSE(s.model().maskOverlayFollowUpQueued());
            s.release(1, s.model().maskOverlayTask());
        }
        EXPECT_EQ(s.rendersSinceHeld(), test.renders);
        EXPECT_EQ(levelOf(s.model().maskOverlayImage()), test.imageAtEnd) << "at the end";
        EXPECT_EQ(s.recompositionOutcome(), test.toldAtEnd) << "at the end";
    }
}

// Each input missing stops the render with the overlay cleared and any recomposition display
// ended, without the engine and without cancelling the task still referenced.
TEST(MaskOverlayRender, EachMissingInputClearsTheOverlayAndTheRecomposition)
{
    const brisane::Uuid stranger = brisane::Uuid::random();
    struct Case {
        const char* what;
        std::function<void(OverlayScene&)> arrange;
    };
    const Case cases[] = {
        {"another tool", [](OverlayScene& s) { s.model().setActiveTool(Tool::crop); }},
        {"no active frame", [](OverlayScene& s) { s.model().setActiveJobID(std::nullopt); }},
        {"an active frame no longer queued", [&](OverlayScene& s) { s.model().setActiveJobID(stranger); }},
        {"no selected layer", [](OverlayScene& s) { s.model().setSelectedMaskLayerID(std::nullopt); }},
        {"a selected layer the frame does not have", [&](OverlayScene& s) { s.model().setSelectedMaskLayerID(stranger); }},
        {"no source preview",
         [](OverlayScene& s) { s.model().modifySourcePreviews([&](auto& images) { images.erase(s.frame); }); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OverlayScene s;
        s.showOverlayUnheld();
        test.arrange(s);
        const Task<void> running = s.model().tasks().start(waitForAnHour());
        s.model().setMaskOverlayTask(running);
        s.model().setMaskOverlayFollowUpQueued(true);
        s.model().setMaskOverlayImage(greyImage(50));
        s.model().startBrushRecomposition(s.frame, s.recipe(), true, false);
        const std::size_t calls = s.engineCalls();

        s.model().renderMaskOverlay();

        EXPECT_FALSE(s.model().maskOverlayTask());
        EXPECT_FALSE(running.isCancelled()) << "the reference is dropped, the task not cancelled";
        EXPECT_FALSE(s.model().maskOverlayFollowUpQueued());
        EXPECT_TRUE(s.model().maskOverlayImage().isNull());
        EXPECT_EQ(s.recompositionOutcome(), cleared);
        s.bench.scheduler.runUntilIdle();
        EXPECT_EQ(s.engineCalls(), calls);
        running.cancel();

        // Clearing what is already clear announces nothing.
        test::PropertyChangeRecorder changes(s.model());
        s.model().renderMaskOverlay();
        EXPECT_EQ(changes.count(P::maskOverlayTask), 0);
        EXPECT_EQ(changes.count(P::maskOverlayFollowUpQueued), 0);
        EXPECT_EQ(changes.count(P::maskOverlayImage), 0);
    }
}

TEST(MaskOverlayRender, AHiddenOverlayIsClearedAndItsRecompositionHalfSucceeds)
{
    OverlayScene s;
    s.showOverlayUnheld();
    s.model().setMaskOverlayVisible(false);
    s.model().setMaskOverlayImage(greyImage(50));  // the render itself, as a finished render's follow-up calls it
    s.model().setMaskOverlayFollowUpQueued(true);
    s.recordRecomposition();
    const std::size_t calls = s.engineCalls();

    s.model().renderMaskOverlay();

    EXPECT_TRUE(s.model().maskOverlayImage().isNull());
    EXPECT_FALSE(s.model().maskOverlayFollowUpQueued());
    EXPECT_EQ(s.recompositionOutcome(), succeeded);
    s.bench.scheduler.runUntilIdle();
    EXPECT_EQ(s.engineCalls(), calls);
}

// The range guide stands in for the preview only when it was made for this frame and for its
// recipe without framing and layers; its source, repairs and analysis then go to the engine.
TEST(MaskOverlayRender, TheRangeGuideIsUsedOnlyForTheFrameAndRecipeItWasMadeFor)
{
    OverlayScene s;
    brisane::HealSpot repair;
    repair.engine = "donor";
    s.editRecipe([](brisane::NegativeConversionRecipe& r) {
        r.rotationDegrees = 90;
        r.mirrored = true;
        r.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
        r.straightenDegrees = 3;
        r.exposure = 0.5;
    });
    brisane::NegativeAutoAnalysis frameAnalysis;
    frameAnalysis.luminance.tWhite = 0.25;
    brisane::NegativeAutoAnalysis guideAnalysis;
    guideAnalysis.luminance.tWhite = 0.75;
    s.model().modifyAnalyses([&](auto& analyses) { analyses[s.frame] = frameAnalysis; });
    const auto guideFor = [&](brisane::Uuid job, std::function<void(brisane::NegativeConversionRecipe&)> edit,
                              bool withAnalysis) {
        brisane::NegativeConversionRecipe key = s.recipe();
        key.rotationDegrees = 0;
        key.mirrored = false;
        key.cropRect.reset();
        key.straightenDegrees = 0;
        key.maskLayers.clear();
        edit(key);
        brisane::NegativeConversionRecipe pipeline;
        pipeline.spots = {repair};
        return WorkspaceModel::RangeMaskGuideCache{job, key, colourImage(30), pipeline,
                                                   withAnalysis ? std::optional(guideAnalysis) : std::nullopt};
    };
    const auto unchanged = [](brisane::NegativeConversionRecipe&) {};
    struct Case {
        const char* what;
        std::optional<WorkspaceModel::RangeMaskGuideCache> guide;
        int source;
        bool guideSpots;
        double analysisWhite;
    };
    const Case cases[] = {
        {"no guide", std::nullopt, 10, false, 0.25},
        {"the guide of this frame and recipe", guideFor(s.frame, unchanged, true), 30, true, 0.75},
        {"that guide without an analysis", guideFor(s.frame, unchanged, false), 30, true, 0.25},
        {"the guide of another frame", guideFor(s.other, unchanged, true), 10, false, 0.25},
        {"a guide of another exposure", guideFor(s.frame, [](auto& r) { r.exposure = 0; }, true), 10, false, 0.25},
        {"a guide of a turned recipe", guideFor(s.frame, [](auto& r) { r.rotationDegrees = 90; }, true), 10, false,
         0.25},
        {"a guide of a recipe with layers", guideFor(s.frame, [&](auto& r) { r.maskLayers = {s.first}; }, true), 10,
         false, 0.25},
    };
    s.showOverlayUnheld();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        s.model().setRangeMaskFullGuideCache(test.guide);
        s.model().refreshMaskOverlay();
        s.settleOverlay();
        const test::FakeEngine::MaskPreviewCall call = s.lastCall();
        EXPECT_EQ(levelOf(call.source), test.source);
        EXPECT_EQ(call.recipe.spots.size(), test.guideSpots ? 1u : 0u);
        ASSERT_TRUE(call.analysis);
        EXPECT_EQ(call.analysis->luminance.tWhite, test.analysisWhite);
        EXPECT_EQ(call.recipe.rotationDegrees, 90) << "the render keeps the framing";
        EXPECT_EQ(call.recipe.maskLayers.size(), 2u);
    }
}

// A range session selects on the positive with its denoise, sharpening and engine repairs, which
// only the render pass's guide has: without it the overlay waits for the pass to make it.
TEST(MaskOverlayRender, ARangeSessionWaitsForTheGuideWhenTheRecipeNeedsIt)
{
    brisane::HealSpot repair;
    repair.engine = "donor";
    const brisane::HealSpot copy;  // a repair without an engine
    struct Case {
        const char* what;
        std::function<void(brisane::NegativeConversionRecipe&)> edit;
        bool session;
        bool waits;
    };
    const Case cases[] = {
        {"denoise", [](auto& r) { r.denoiseAmount = 0.3; }, true, true},
        {"sharpening", [](auto& r) { r.sharpenAmount = 0.3; }, true, true},
        {"an engine repair", [&](auto& r) { r.spots = {copy, repair}; }, true, true},
        {"a repair without an engine", [&](auto& r) { r.spots = {copy}; }, true, false},
        {"denoise without a session", [](auto& r) { r.denoiseAmount = 0.3; }, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OverlayScene s;
        s.showOverlayUnheld();
        s.editRecipe(test.edit);
        if (test.session) {
            WorkspaceModel::RangeMaskEditingSession session;
            session.jobID = s.frame;
            s.model().setRangeMaskEditing(session);
        }
        ASSERT_EQ(s.model().rangeMaskSessionActive(), test.session);
        s.model().setMaskOverlayImage(greyImage(50));
        s.recordRecomposition();
        const std::size_t calls = s.engineCalls();
        test::RenderRequestCounter renders(s.model());

        s.model().refreshMaskOverlay();
        s.settleOverlay();

        EXPECT_EQ(s.engineCalls(), calls + (test.waits ? 0 : 1));
        EXPECT_EQ(s.model().maskOverlayImage().isNull(), test.waits);
        EXPECT_EQ(s.recompositionOutcome(), test.waits ? cleared : succeeded);
        EXPECT_EQ(renders.count(), test.waits ? 1 : 0) << "the render pass asked for, without debounce";
        if (!test.waits)
            continue;
        // The pass made the guide; the refresh after it shows the overlay.
        brisane::NegativeConversionRecipe key = s.recipe();
        key.maskLayers.clear();
        s.model().setRangeMaskFullGuideCache(
            WorkspaceModel::RangeMaskGuideCache{s.frame, key, colourImage(30), key, std::nullopt});
        s.model().refreshMaskOverlay();
        s.settleOverlay();
        EXPECT_EQ(s.engineCalls(), calls + 1);
        EXPECT_EQ(levelOf(s.lastCall().source), 30);
        EXPECT_EQ(levelOf(s.model().maskOverlayImage()), 100);
    }
}

TEST(MaskOverlayRender, WhileTheAnalysisBoundaryShowsTheOverlayCoversTheUncroppedFrame)
{
    struct Case {
        const char* what;
        bool boundary;
        bool insetDrag;
        bool framed;
    };
    const Case cases[] = {
        {"neither", false, false, true},
        {"the analysis boundary shown", true, false, false},
        {"the density inset dragged", false, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OverlayScene s;
        s.editRecipe([](brisane::NegativeConversionRecipe& r) {
            r.rotationDegrees = 90;
            r.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
            r.straightenDegrees = 3;
        });
        s.showOverlayUnheld();
        s.model().setShowsAnalysisBoundary(test.boundary);
        s.model().setDensityInsetDragActive(test.insetDrag);
        s.settleOverlay();
        s.model().refreshMaskOverlay();
        s.settleOverlay();
        const brisane::NegativeConversionRecipe sent = s.lastCall().recipe;
        EXPECT_EQ(sent.cropRect.has_value(), test.framed);
        EXPECT_EQ(sent.straightenDegrees, test.framed ? 3 : 0);
        EXPECT_EQ(sent.rotationDegrees, 90) << "the turn stays";
        EXPECT_TRUE(s.recipe().cropRect) << "the frame keeps its crop";
    }
}

TEST(MaskOverlayRender, TheEngineGetsTheCachedMasksOfTheLayersDetectedComponents)
{
    OverlayScene s;
    brisane::MaskLayer subject;
    subject.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
    s.editRecipe([&](brisane::NegativeConversionRecipe& r) { r.maskLayers = {subject}; });
    s.model().modifySegmentationCache(
        [&](auto& cache) { cache[s.frame][{brisane::MaskKind::subject, {}}] = greyImage(255); });
    s.model().setActiveTool(Tool::mask);
    s.settleOverlay();

    const test::FakeEngine::MaskPreviewCall call = s.lastCall();
    ASSERT_EQ(call.componentMasks.size(), 1u);
    EXPECT_EQ(call.componentMasks.begin()->first, subject.components[0].id);
    EXPECT_EQ(levelOf(call.componentMasks.begin()->second), 255);
}

// Entering the mask tool, or choosing another layer in it, renders the overlay once, also when
// the tool first has to choose a layer because none valid was selected.
TEST(MaskOverlayRender, EnteringTheToolOrChoosingALayerRendersTheOverlayOnce)
{
    struct Case {
        const char* name;
        bool overlayShown;
        std::function<std::optional<brisane::Uuid>(const OverlayScene&)> selectedBefore;
    };
    const Case cases[] = {
        {"a valid layer selected", true, [](const OverlayScene& s) { return std::optional(s.second.id); }},
        {"no layer selected", true, [](const OverlayScene&) { return std::optional<brisane::Uuid>(); }},
        {"a layer of no frame selected", true, [](const OverlayScene&) { return std::optional(brisane::Uuid::random()); }},
        {"no layer selected, overlay switched off", false,
         [](const OverlayScene&) { return std::optional<brisane::Uuid>(); }},
    };
    for (const Case& c : cases) {
        OverlayScene s;
        s.model().setMaskOverlayVisible(c.overlayShown);
        s.model().setSelectedMaskLayerID(c.selectedBefore(s));
        s.bench.scheduler.runUntilIdle();
        const std::size_t before = s.engineCalls();

        s.model().setActiveTool(Tool::mask);
        s.settleOverlay();
        s.bench.scheduler.runUntilIdle();
        EXPECT_EQ(s.engineCalls(), before + 1) << c.name;
        EXPECT_TRUE(s.model().selectedMaskLayerID()) << c.name;
        EXPECT_EQ(levelOf(s.model().maskOverlayImage()), s.model().selectedMaskLayerID() == s.first.id ? 100 : 200)
            << c.name;

        const brisane::Uuid other = s.model().selectedMaskLayerID() == s.first.id ? s.second.id : s.first.id;
        s.model().selectMaskLayer(other);
        s.settleOverlay();
        s.bench.scheduler.runUntilIdle();
        EXPECT_EQ(s.engineCalls(), before + 2) << c.name << ", then another layer chosen";
        EXPECT_EQ(s.lastCall().layer.id, other) << c.name;

        s.model().selectMaskLayer(other);  // the same layer again: its overlay is refreshed
        s.settleOverlay();
        s.bench.scheduler.runUntilIdle();
        EXPECT_EQ(s.engineCalls(), before + 3) << c.name << ", then the same layer chosen again";
    }
}

}  // namespace
}  // namespace quessel
