// The white-balance eyedropper over fakes on virtual time: arming and its refusals, the click's
// guards, the pick mapped to the source, what the measurement reuses, the stale and waiting
// drops, the errors, the commit for the frame and for a mask layer, and the marker.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Point;
using Tool = WorkspaceModel::Tool;
using Recipe = brisane::NegativeConversionRecipe;

// Drives the white-balance eyedropper of a workspace model from arming to commit, with a fake
// engine, a fake image loader and a scheduler that the test advances. A test arms the tool, calls
// measureNeutralPatch, lets the scheduler run, then reads the recipe, message, marker and undo
// stack. Where something must change during a measurement, a gate holds the engine while the test
// edits the model, then opens so that the result can arrive. The scenario class holds the shared
// state; it is the fixture's base and also a local object that the table-driven tests for
// refusals, guards, errors and stale results build anew per case.
const char* const staleText = "The image changed while the patch was measured. Pick it again.";
const char* const droppedText = "Change dropped: this frame is waiting for the film base";

// cv::Mat takes rows before columns, so height goes first although the parameters start with
// width: colourImage(40, 30) is 40 wide and 30 high. A call makes a new image, which lets
// isSameImage tell a test's own picture from the loader's although their pixels are equal.
brisane::Image colourImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)), brisane::ColorSpace::sRGB());
}

// Gives a result that the model accepts. The test for failed solves starts from it and overwrites
// the status, so that the status is what stops the values from being written.
brisane::WhiteBalanceSolution converged(double temperature, double tint)
{
    brisane::WhiteBalanceSolution solution;
    solution.temperature = temperature;
    solution.tint = tint;
    solution.status = brisane::WhiteBalanceSolveStatus::converged;
    return solution;
}

// A model over fakes with two colour frames, the first active, shown and analysed; each has
// a mask layer. The solve converges on 31 / −12.
class WhiteBalanceScenario {
public:
    WhiteBalanceScenario()
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", colourImage(40, 30));
        bench.imageLoader->setImage("/scans/b.tif", colourImage(30, 40));
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            for (brisane::NegativeConversionJob& job : jobs) {
                job.recipe.filmType = brisane::FilmType::colorNegative;
                // Frame 5 / −3, layer −20 / 9 and solve 31 / −12 have no number in common, so a
                // value read from or written to the wrong scope shows up. The red balance of 7 is
                // there to prove that a pick leaves it alone.
                job.recipe.temperature = 5;
                job.recipe.tint = -3;
                job.recipe.redBalance = 7;
                brisane::MaskLayer layer("Sky");
                layer.temperature = -20;
                layer.tint = 9;
                job.recipe.maskLayers.push_back(layer);
            }
        });
        // The member takes the id of frame a's layer, because recipe() without an argument reads
        // a. The loop's local variable of the same name is gone by now.
        layer = recipe().maskLayers.front().id;
        model().selectFrames({a});
        model().requestRender(false);
        settle();
        EXPECT_TRUE(model().sourcePreviews().contains(a) && model().analyses().contains(a));  // decoded and analysed by the render pass, as a shown frame is
        bench.engine->setSolution(converged(31, -12));
    }

    WorkspaceModel& model() { return bench.model(); }
    // Dereferences the lookup unchecked, so the frame must still be in the queue. A test that
    // removes a frame asks model().job() first.
    const Recipe& recipe(const brisane::Uuid& frame) { return model().job(frame)->recipe; }
    const Recipe& recipe() { return recipe(a); }
    // Changes frame a directly, whichever frame is active, and adds no undo step. Tests that
    // expect an empty undo stack after such an edit rely on this. Frame a must still be in the
    // queue, since its index is dereferenced.
    void editRecipe(const std::function<void(Recipe&)>& edit)
    {
        const std::size_t index = *model().jobIndex(a);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit(jobs[index].recipe); });
    }

    // Runs until no measurement and no render is left.
    void settle()
    {
        // The sampling flag alone is not enough, because a commit asks for a render after the
        // measurement has ended. A failed ASSERT returns from this helper and not from the test.
        // Keeping it in a void method also lets the constructor call it, as ASSERT cannot be used
        // in a constructor body.
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return !model().whiteBalanceSampling() && model().analysesInFlight() == 0 && !model().renderInFlight()
                   && !model().isRendering();
        }));
        // Runs what is still queued when the condition comes true, so that later checks do not
        // race with leftover tasks.
        bench.scheduler.runUntilIdle();
    }
    // The fake engine or loader must point at the gate before the work starts. Open the gate
    // before calling settle(), which waits for the held measurement.
    void runUntilHeld(test::Gate& gate) { test::runUntilHeld(bench, gate); }
    // Targets the whole frame unless a mask scope is given. The check reports a refused arming
    // here, where the cause is, and not later as a missing patch call.
    void arm(const WhiteBalanceEditScope& scope = WhiteBalanceEditScope::global())
    {
        model().beginWhiteBalancePick(scope);
        ASSERT_EQ(model().activeTool(), Tool::whiteBalance);
    }
    // A pick measured to its end.
    void pick(Point point = {0.5, 0.5})
    {
        // Needs arm() first: without the tool and a target the click is ignored and no patch call
        // is recorded. With a closed gate, call measureNeutralPatch directly, because settle()
        // could not finish.
        model().measureNeutralPatch(point);
        settle();
    }
    // Used after success, error and drop alike. A sampling flag left true would make the model
    // ignore the next click.
    void expectNothingRunning()
    {
        EXPECT_FALSE(model().whiteBalanceSampling());
        EXPECT_EQ(model().analysesInFlight(), 0);
    }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
    brisane::Uuid layer;
};

// Inheriting the scenario gives test bodies direct access to its members. gtest builds a new
// fixture per test, so nothing carries over, and scenarios made inside a table loop leave this one
// untouched.
class WhiteBalancePickTest : public ::testing::Test, public WhiteBalanceScenario {};

// --- Arming ---

TEST_F(WhiteBalancePickTest, ArmingSetsTheTargetAndEntersTheToolFittedOnThePositive)
{
    // Starts from the opposite of what arming must set. A new model already has fit zoom, the
    // positive preview and no message, so without these lines the checks below could pass with
    // nothing done.
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
    model().setWhiteBalanceMessage("old");
    model().beginWhiteBalancePick(WhiteBalanceEditScope::mask(layer));
    EXPECT_EQ(model().activeTool(), Tool::whiteBalance);
    EXPECT_EQ(model().whiteBalanceTarget(), WhiteBalanceEditScope::mask(layer));
    EXPECT_EQ(model().zoomMode(), WorkspaceModel::ZoomMode::fit);
    EXPECT_EQ(model().previewMode(), WorkspaceModel::PreviewMode::positive);
    EXPECT_FALSE(model().whiteBalanceMessage());

    // Armed already: only the target changes.
    model().setWhiteBalanceMessage("White balance corrected.");
    // Zoom and message are changed again after the first arming. If the second call repeated the
    // steps of entering the tool, it would put the zoom back to fit and clear the message.
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    model().beginWhiteBalancePick(WhiteBalanceEditScope::global());
    EXPECT_EQ(model().whiteBalanceTarget(), WhiteBalanceEditScope::global());
    EXPECT_EQ(model().whiteBalanceMessage(), "White balance corrected.");
    EXPECT_EQ(model().zoomMode(), WorkspaceModel::ZoomMode::actual);
}

TEST_F(WhiteBalancePickTest, ArmingIsRefusedInOrder)
{
    // A case breaks one condition for arming on a fresh scenario. postsWaitingNotice marks the one
    // refusal that tells the user why; the other four are silent in this respect.
    struct Case {
        const char* name;
        std::function<void(WhiteBalanceScenario&)> arrange;
        WhiteBalanceEditScope scope;
        bool postsWaitingNotice;
    };
    const Case cases[] = {
        {"no active frame", [](WhiteBalanceScenario& t) { t.model().setActiveJobID(std::nullopt); },
         WhiteBalanceEditScope::global(), false},
        {"black and white", [](WhiteBalanceScenario& t) { t.editRecipe([](Recipe& r) { r.filmType = brisane::FilmType::blackAndWhite; }); },
         WhiteBalanceEditScope::global(), false},
        {"automatic film type before its analysis",
         [](WhiteBalanceScenario& t) {
             t.editRecipe([](Recipe& r) { r.filmType = brisane::FilmType::automatic; });
             // With the automatic film type the analysis has to tell whether the frame is colour.
             // Once the stored analysis is erased there is no answer, and arming is refused.
             t.model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses.erase(t.a); });
         },
         WhiteBalanceEditScope::global(), false},
        {"a layer the frame does not have", [](WhiteBalanceScenario&) {}, WhiteBalanceEditScope::mask(brisane::Uuid::random()),
         false},
        {"waiting for a film base",
         [](WhiteBalanceScenario& t) { t.model().setFilmBaseApplyPendingIDs({t.a}); }, WhiteBalanceEditScope::global(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteBalanceScenario t;
        c.arrange(t);
        t.model().beginWhiteBalancePick(c.scope);
        EXPECT_FALSE(t.model().activeTool());
        EXPECT_FALSE(t.model().whiteBalanceTarget());
        // Checks both directions: the notice must have this text in the waiting case and must not
        // have it in the others.
        EXPECT_EQ(t.model().filmBaseApplyNotice() == "This frame is waiting for the film base", c.postsWaitingNotice);
    }
    // An identity frame counts as colour, whatever its film type and analysis.
    editRecipe([](Recipe& r) {
        r.filmType = brisane::FilmType::blackAndWhite;
        // The film type set here is the one refused in the table above, so the stage alone lets
        // arm() succeed.
        r.conversionStage = brisane::ConversionStage::identity;
    });
    arm();
}

// --- The click ---

TEST_F(WhiteBalancePickTest, AClickIsIgnoredUnlessEveryGuardHolds)
{
    struct Case {
        const char* name;
        std::function<void(WhiteBalanceScenario&)> arrange;
    };
    const Case cases[] = {
        {"settling for termination", [](WhiteBalanceScenario& t) { t.model().setIsSettlingForTermination(true); }},
        {"another tool", [](WhiteBalanceScenario& t) { t.model().setActiveTool(Tool::crop); }},
        {"a measurement runs", [](WhiteBalanceScenario& t) { t.model().setWhiteBalanceSampling(true); }},
        {"no target", [](WhiteBalanceScenario& t) { t.model().setWhiteBalanceTarget(std::nullopt); }},
        {"no decoded source",
         [](WhiteBalanceScenario& t) {
             t.model().modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& previews) { previews.erase(t.a); });
         }},
        {"no active frame", [](WhiteBalanceScenario& t) { t.model().setActiveJobID(std::nullopt); }},
        {"black and white", [](WhiteBalanceScenario& t) { t.editRecipe([](Recipe& r) { r.filmType = brisane::FilmType::blackAndWhite; }); }},
        {"the layer was deleted",
         [](WhiteBalanceScenario& t) {
             // Points the target at the layer, then deletes the layer. The target outlives what it
             // names, so the click has to look the layer up again and cannot rely on the check
             // made at arming.
             t.model().setWhiteBalanceTarget(WhiteBalanceEditScope::mask(t.layer));
             t.editRecipe([](Recipe& r) { r.maskLayers.clear(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteBalanceScenario t;
        // Arming comes before the arrangement because some arrangements, such as no active frame
        // or black and white, would make arming itself refuse and the click's own guard would not
        // be reached.
        t.arm();
        c.arrange(t);
        // One case sets the flag itself to imitate a running measurement. An ignored click must
        // leave the flag as found: true in that case, false in the others.
        const bool wasSampling = t.model().whiteBalanceSampling();
        t.model().measureNeutralPatch({0.5, 0.5});
        t.bench.scheduler.runUntilIdle();
        // No patch call shows that the click stopped before the engine. The checks after it show
        // that it was also silent and left nothing to undo.
        EXPECT_TRUE(t.bench.engine->patchCalls().empty());
        EXPECT_EQ(t.model().whiteBalanceSampling(), wasSampling);
        EXPECT_FALSE(t.model().whiteBalanceMessage());
        EXPECT_TRUE(t.model().undoStack().empty());
    }
}

TEST_F(WhiteBalancePickTest, ThePickIsMappedToTheSourceThroughCropStraighteningTurnAndMirror)
{
    // Turns and mirroring come first without an angle, then angles of both signs are mixed in, so
    // that a wrong sign or a wrong order of the steps cannot cancel out.
    struct Case {
        std::int64_t rotation;
        bool mirrored;
        double angle;
    };
    const Case cases[] = {
        {0, false, 0}, {90, false, 0}, {180, false, 0}, {270, false, 0}, {0, true, 0},
        {90, true, 0}, {270, true, 0}, {0, false, 7.5}, {90, true, -12}, {180, true, 30},
    };
    arm();
    // Off centre on both axes. The centre stays put under turns and mirroring and would hide a
    // wrong mapping, while this point goes to 0.7 / 0.65 when mirrored and to 0.7 / 0.35 after a
    // half turn.
    const Point picked{0.3, 0.65};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "° mirrored " << c.mirrored << " angle " << c.angle);
        editRecipe([&](Recipe& r) {
            r.rotationDegrees = c.rotation;
            r.mirrored = c.mirrored;
            r.straightenDegrees = c.angle;
            // The crop is off centre too. In the first case, with no turn, mirror or angle, the
            // picked x of 0.3 becomes 0.1 + 0.3 × 0.6 = 0.28 in the source.
            r.cropRect = brisane::CGRectCodable(0.1, 0.2, 0.6, 0.5);
        });
        // One scenario serves the whole loop, so the engine's list keeps growing. Exactly one more
        // call than before proves that back() belongs to this case.
        const std::size_t calls = bench.engine->patchCalls().size();
        pick(picked);
        ASSERT_EQ(bench.engine->patchCalls().size(), calls + 1);
        const Point source = bench.engine->patchCalls().back().sourcePoint;
        EXPECT_GE(source.x, 0);
        EXPECT_LE(source.x, 1);
        // Maps the measured point back through the model's own geometry, which must return the
        // click. A round trip cannot reveal an error made the same way in both directions, so the
        // plain pick after the loop checks the absolute position.
        const std::optional<Point> back = model().activeDisplayGeometry()->normalizedCropPoint(source);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, picked.x, 1e-9);
        EXPECT_NEAR(back->y, picked.y, 1e-9);
        ASSERT_TRUE(model().whiteBalanceMarkerSourcePoint());
        // Compared exactly, because the marker keeps the very point that went to the engine. Its
        // display position is calculated from that point and therefore gets a tolerance.
        EXPECT_EQ(*model().whiteBalanceMarkerSourcePoint(), source);
        const std::optional<Point> marker = model().whiteBalanceMarkerDisplayPoint();
        ASSERT_TRUE(marker);
        EXPECT_NEAR(marker->x, picked.x, 1e-9);
        EXPECT_NEAR(marker->y, picked.y, 1e-9);
    }
    // Unturned and uncropped, the pick is the source point itself.
    editRecipe([](Recipe& r) {
        // Clears what the last case left behind: a half turn, the mirror, 30 degrees and the crop.
        r.rotationDegrees = 0;
        r.mirrored = false;
        r.straightenDegrees = 0;
        r.cropRect.reset();
    });
    pick({0.25, 0.75});
    EXPECT_NEAR(bench.engine->patchCalls().back().sourcePoint.x, 0.25, 1e-12);
    EXPECT_NEAR(bench.engine->patchCalls().back().sourcePoint.y, 0.75, 1e-12);
}

TEST_F(WhiteBalancePickTest, TheMeasurementReusesOnlyTheCurrentSourceAndAnalysis)
{
    arm();
    const brisane::Image shown = colourImage(40, 30);  // not the loader's picture
    // Replaces the stored preview with an image the loader does not have. If the engine receives
    // this one, the measurement took the stored preview.
    model().modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& previews) { previews[a] = shown; });
    // The scenario has already decoded and analysed, so the checks compare against these counts
    // and not against zero.
    const int decodes = bench.imageLoader->decodeCount();
    const int analyses = bench.engine->analysisCount();

    // The same file, spelled differently: the decoded source and the analysis are reused.
    model().modifySourcePreviewURLs([&](WorkspaceModel::URLsByFrame& urls) { urls[a] = "/scans/./x/../a.tif"; });
    // /scans/./x/../a.tif folds to /scans/a.tif, the frame's own file. The paths must be compared
    // in normalised form; a plain text comparison would decode again and raise the count.
    pick();
    ASSERT_EQ(bench.engine->patchCalls().size(), 1u);
    EXPECT_TRUE(bench.engine->patchCalls()[0].source.isSameImage(shown));
    EXPECT_EQ(bench.engine->patchCalls()[0].analysis, model().analyses().at(a));
    EXPECT_EQ(bench.imageLoader->decodeCount(), decodes);
    EXPECT_EQ(bench.engine->analysisCount(), analyses);

    // Another file and other analysis options: decoded and analysed for the task only; the
    // fresh analysis is stored at the commit with its options, the decoded image is not kept.
    model().modifySourcePreviewURLs([&](WorkspaceModel::URLsByFrame& urls) { urls[a] = "/scans/other.tif"; });
    // Copies the stored options and changes one field, so a single difference must be enough to
    // reject the stored analysis.
    brisane::QSAnalysisOptions stale = model().analysisKeys().at(a);
    stale.edgeExclusion = 0.25;  // not the frame's: its analysis is not reused
    model().modifyAnalysisKeys([&](WorkspaceModel::AnalysisOptionsByFrame& keys) { keys[a] = stale; });
    test::Gate measured;
    // The engine stops after the decode and the analysis, with the patch call already recorded.
    // The counts can then be read before the commit asks for a render, which decodes too.
    bench.engine->whiteBalanceGate = &measured;
    model().measureNeutralPatch({0.5, 0.5});
    runUntilHeld(measured);
    EXPECT_EQ(bench.imageLoader->decodeCount(), decodes + 1);
    EXPECT_EQ(bench.engine->analysisCount(), analyses + 1);
    ASSERT_EQ(bench.engine->patchCalls().size(), 2u);
    EXPECT_FALSE(bench.engine->patchCalls()[1].source.isSameImage(shown));
    test::Gate renderDecode;  // holds the render that the commit asks for before it decodes
    // Set while the measurement is still held. Later would be too late, as the render could decode
    // and replace the preview before it is checked.
    bench.imageLoader->fullResolutionGate = &renderDecode;
    measured.open();
    // Waits for the sampling flag alone. settle() also waits for the render, which the second gate
    // is holding.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().whiteBalanceSampling(); }));
    EXPECT_TRUE(model().sourcePreviews().at(a).isSameImage(shown)) << "the task's image stays its own";
    EXPECT_EQ(model().sourcePreviewURLs().at(a), "/scans/other.tif");
    EXPECT_NE(model().analysisKeys().at(a), stale);
    // The commit stores the new analysis together with the options it was made with. If the stale
    // options stayed beside it, the next pick would reject a good analysis.
    EXPECT_EQ(model().analysisKeys().at(a), makeAnalysisOptions(*model().job(a), recipe()));
    renderDecode.open();
    settle();
    // The gates are locals and die before the bench, which belongs to the fixture. Clearing the
    // pointers keeps the fakes from reaching a destroyed gate.
    bench.imageLoader->fullResolutionGate = nullptr;
    bench.engine->whiteBalanceGate = nullptr;
    expectNothingRunning();
}

TEST_F(WhiteBalancePickTest, AnIdentityFrameIsMeasuredWithoutAnAnalysis)
{
    editRecipe([](Recipe& r) { r.conversionStage = brisane::ConversionStage::identity; });
    settle();
    arm();
    pick();
    ASSERT_EQ(bench.engine->patchCalls().size(), 1u);
    // The frame was analysed as a colour negative when the scenario was built, yet the engine must
    // get no analysis: the stage decides this.
    EXPECT_FALSE(bench.engine->patchCalls()[0].analysis);
    EXPECT_EQ(model().whiteBalanceMessage(), "White balance corrected.");
}

// --- Results ---

TEST_F(WhiteBalancePickTest, AGlobalPickWritesTemperatureAndTintAsOneUndoStep)
{
    arm();
    const Recipe before = recipe();
    const std::size_t steps = model().undoStack().size();
    model().measureNeutralPatch({0.4, 0.6});
    // Read before the scheduler runs. The flag and the progress text are set within the call
    // itself, so a second click is blocked at once.
    EXPECT_TRUE(model().whiteBalanceSampling());
    EXPECT_EQ(model().whiteBalanceMessage(), "Measuring neutral patch…");
    EXPECT_FALSE(model().whiteBalanceMessageIsError());
    settle();

    ASSERT_EQ(bench.engine->solveCalls().size(), 1u);
    // The solve starts from the frame's current values, 5 / −3, and not from zero.
    EXPECT_EQ(bench.engine->solveCalls()[0].startingTemperature, 5);
    EXPECT_EQ(bench.engine->solveCalls()[0].startingTint, -3);
    EXPECT_TRUE(bench.engine->patchCalls()[0].scope.isGlobal());
    EXPECT_EQ(recipe().temperature, 31);
    EXPECT_EQ(recipe().tint, -12);
    // New colour values no longer match a named starting point, so the id turns to custom and the
    // version is dropped with it.
    EXPECT_EQ(recipe().qsColorStartingPointID, "custom");
    EXPECT_FALSE(recipe().qsColorStartingPointVersion);
    EXPECT_EQ(recipe().redBalance, 7) << "the balances are not touched";
    EXPECT_EQ(recipe().maskLayers, before.maskLayers);
    EXPECT_EQ(model().undoStack().size(), steps + 1);
    EXPECT_EQ(model().whiteBalanceMessage(), "White balance corrected.");
    EXPECT_FALSE(model().whiteBalanceMessageIsError());
    EXPECT_EQ(model().activeTool(), Tool::whiteBalance) << "the eyedropper stays armed";
    expectNothingRunning();

    // False means undo. A single call must bring back temperature, tint and the starting point
    // together, since they were written as one step.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe().temperature, 5);
    EXPECT_EQ(recipe().tint, -3);
    EXPECT_EQ(recipe().qsColorStartingPointID, before.qsColorStartingPointID);
}

TEST_F(WhiteBalancePickTest, AMaskPickWritesOnlyThatLayerAndHidesTheOverlay)
{
    // Shown before arming, so that the hidden overlay at the end is the eyedropper's doing.
    model().setMaskOverlayVisible(true);
    arm(WhiteBalanceEditScope::mask(layer));
    const Recipe before = recipe();
    pick();
    ASSERT_EQ(bench.engine->solveCalls().size(), 1u);
    // The start comes from the layer, −20 / 9, and not from the frame's 5 / −3.
    EXPECT_EQ(bench.engine->solveCalls()[0].startingTemperature, -20);
    EXPECT_EQ(bench.engine->solveCalls()[0].startingTint, 9);
    ASSERT_NE(bench.engine->patchCalls()[0].scope.layer(), nullptr);
    EXPECT_EQ(bench.engine->patchCalls()[0].scope.layer()->id, layer);
    EXPECT_EQ(recipe().maskLayers.front().temperature, 31);
    EXPECT_EQ(recipe().maskLayers.front().tint, -12);
    // The frame's values stay as they were, and so does its starting point: correcting a mask does
    // not make it custom.
    EXPECT_EQ(recipe().temperature, before.temperature);
    EXPECT_EQ(recipe().tint, before.tint);
    EXPECT_EQ(recipe().qsColorStartingPointID, before.qsColorStartingPointID);
    EXPECT_FALSE(model().maskOverlayVisible());
    EXPECT_EQ(model().whiteBalanceMessage(), "Mask white balance corrected.");
    expectNothingRunning();
}

TEST_F(WhiteBalancePickTest, AnUnconvergedSolveReadsAsOutOfRange)
{
    const brisane::WhiteBalanceSolveStatus statuses[] = {brisane::WhiteBalanceSolveStatus::boundaryRejected,
                                                         brisane::WhiteBalanceSolveStatus::nonConvergent,
                                                         brisane::WhiteBalanceSolveStatus::nonFinite};
    arm();
    for (brisane::WhiteBalanceSolveStatus status : statuses) {
        // 80 / 80 is a usable pair of numbers, so a model that ignored the status would write it
        // and the temperature would not stay at 5.
        brisane::WhiteBalanceSolution solution = converged(80, 80);
        solution.status = status;
        bench.engine->setSolution(solution);
        // The tool was armed once, before the loop. The second and third rounds reach the engine
        // because a failed solve leaves the tool and target in place and the sampling flag down.
        pick();
        EXPECT_EQ(model().whiteBalanceMessage(),
                  "That area cannot be neutralized within the available Temperature and Tint range.");
        EXPECT_TRUE(model().whiteBalanceMessageIsError());
        EXPECT_EQ(recipe().temperature, 5);
        EXPECT_TRUE(model().undoStack().empty());
        EXPECT_FALSE(model().whiteBalanceMarkerSourcePoint());
        expectNothingRunning();
    }
}

TEST_F(WhiteBalancePickTest, ErrorsShowOnlyWhileTheToolAndFrameAreUnchanged)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::function<void(WhiteBalanceScenario&)> meanwhile;
        // What the model must show at the end: the error's sentence; nothing, because leaving the
        // tool clears the message and the late error adds none; or the progress text, which a
        // cancellation or a change of frame leaves standing.
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"too dark", std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::tooDark)),
         [](WhiteBalanceScenario&) {}, "That area is too dark for a stable white balance."},
        {"clipped", std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::clipped)),
         [](WhiteBalanceScenario&) {}, "That area contains clipped highlights. Pick a detailed gray or white."},
        {"after the tool was left",
         std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::tooDark)),
         [](WhiteBalanceScenario& t) { t.model().setActiveTool(std::nullopt); }, std::nullopt},
        {"after another frame was chosen",
         std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::tooSaturated)),
         [](WhiteBalanceScenario& t) { t.model().selectFrames({t.b}); }, "Measuring neutral patch…"},
        {"cancelled", std::make_exception_ptr(brisane::CancellationError()), [](WhiteBalanceScenario&) {},
         "Measuring neutral patch…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteBalanceScenario t;
        t.arm();
        test::Gate gate;
        t.bench.engine->whiteBalanceGate = &gate;
        t.bench.engine->setWhiteBalanceError(c.error);
        t.model().measureNeutralPatch({0.5, 0.5});
        t.runUntilHeld(gate);
        c.meanwhile(t);
        gate.open();
        t.settle();
        EXPECT_EQ(t.model().whiteBalanceMessage(), c.message);
        EXPECT_EQ(t.model().whiteBalanceMessageIsError(), c.message && *c.message != "Measuring neutral patch…");
        EXPECT_EQ(t.recipe().temperature, 5);
        EXPECT_FALSE(t.model().whiteBalanceMarkerSourcePoint());
        t.expectNothingRunning();
        t.bench.engine->whiteBalanceGate = nullptr;
    }
    // A loader error shows its own sentence.
    arm();
    // Makes the stored preview count as another file's, so the measurement has to decode the
    // frame's own a.tif, where the error is set. Otherwise the preview would be reused and the
    // loader would not be asked.
    model().modifySourcePreviewURLs([&](WorkspaceModel::URLsByFrame& urls) { urls[a] = "/scans/gone.tif"; });
    bench.imageLoader->setError("/scans/a.tif", brisane::LoaderError(brisane::LoaderError::Kind::unreadable, "/scans/a.tif"));
    pick();
    EXPECT_EQ(model().whiteBalanceMessage(),
              brisane::LoaderError(brisane::LoaderError::Kind::unreadable, "/scans/a.tif").what());
    EXPECT_TRUE(model().whiteBalanceMessageIsError());
    expectNothingRunning();
}

TEST_F(WhiteBalancePickTest, AResultForAChangedFrameIsDroppedAsStale)
{
    struct Case {
        const char* name;
        // Changes one thing the result depends on while the engine holds the measurement.
        std::function<void(WhiteBalanceScenario&)> meanwhile;
    };
    const Case cases[] = {
        {"the tool was left", [](WhiteBalanceScenario& t) { t.model().setActiveTool(std::nullopt); }},
        {"the target changed", [](WhiteBalanceScenario& t) { t.model().beginWhiteBalancePick(WhiteBalanceEditScope::mask(t.layer)); }},
        {"another frame is active", [](WhiteBalanceScenario& t) { t.model().setActiveJobID(t.b); }},
        {"the frame left the queue", [](WhiteBalanceScenario& t) { t.model().removeFrames({t.a}); }},
        {"the temperature was moved", [](WhiteBalanceScenario& t) { t.editRecipe([](Recipe& r) { r.temperature = 6; }); }},
        {"the analysis inputs changed",
         [](WhiteBalanceScenario& t) { t.editRecipe([](Recipe& r) { r.qsAnalysisEdgeExclusion = 0.2; }); }},
        {"the source file changed",
         [](WhiteBalanceScenario& t) {
             // Frame a was added first, so it is at index 0. Its pixels were measured from a file
             // that the frame no longer names.
             t.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].rawURL = "/scans/a.nef"; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteBalanceScenario t;
        t.arm();
        test::Gate gate;
        t.bench.engine->whiteBalanceGate = &gate;
        t.model().measureNeutralPatch({0.5, 0.5});
        t.runUntilHeld(gate);
        c.meanwhile(t);
        // Counted after the change, so that an undo step made by the change itself is not blamed
        // on the dropped result.
        const std::size_t steps = t.model().undoStack().size();
        gate.open();
        t.settle();
        // This text appears even when the tool was left, unlike an engine error, which stays
        // silent in that case.
        EXPECT_EQ(t.model().whiteBalanceMessage(), staleText);
        EXPECT_TRUE(t.model().whiteBalanceMessageIsError());
        EXPECT_EQ(t.model().undoStack().size(), steps);
        // One case removes the frame, and recipe() would then dereference a missing job. The
        // comparison is with 31 and not with 5 because another case moves the temperature to 6.
        if (t.model().job(t.a)) {
            EXPECT_NE(t.recipe().temperature, 31);
        }
        EXPECT_FALSE(t.model().whiteBalanceMarkerSourcePoint());
        t.expectNothingRunning();
        t.bench.engine->whiteBalanceGate = nullptr;
    }
}

TEST_F(WhiteBalancePickTest, AFrameThatNowWaitsForAFilmBaseDropsTheResult)
{
    arm();
    test::Gate gate;
    bench.engine->whiteBalanceGate = &gate;
    model().measureNeutralPatch({0.5, 0.5});
    runUntilHeld(gate);
    // Set after the click, since a frame that is already waiting cannot be armed. The recipe has
    // not changed, so this drop has its own check and its own text beside the stale one.
    model().setFilmBaseApplyPendingIDs({a});
    gate.open();
    settle();
    bench.engine->whiteBalanceGate = nullptr;
    EXPECT_EQ(model().whiteBalanceMessage(), droppedText);
    EXPECT_TRUE(model().whiteBalanceMessageIsError());
    EXPECT_EQ(model().filmBaseApplyNotice(), droppedText);
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(),
              "Work started on this frame finished while a film base was being applied to it, so its result was "
              "not written. Edits to this frame resume when the film base reaches it.");
    EXPECT_EQ(recipe().temperature, 5);
    EXPECT_TRUE(model().undoStack().empty());
    expectNothingRunning();
}

TEST_F(WhiteBalancePickTest, TheMarkerFollowsLaterGeometryAndGoesWithTheTool)
{
    arm();
    pick({0.2, 0.3});
    const Point source = *model().whiteBalanceMarkerSourcePoint();
    model().rotateFrames({a}, true);
    const std::optional<Point> turned = model().whiteBalanceMarkerDisplayPoint();
    ASSERT_TRUE(turned);
    // The marker is worked out from the stored source point and the current geometry, so a turn
    // after the pick needs no update of the marker.
    EXPECT_EQ(turned, model().activeDisplayGeometry()->normalizedCropPoint(source));
    // Makes sure that the comparison above is not between two unturned points. From 0.2 / 0.3 a
    // quarter turn leads to 0.7 / 0.2 or 0.3 / 0.8, a total shift of 0.6 either way.
    EXPECT_GT(std::abs(turned->x - 0.2) + std::abs(turned->y - 0.3), 0.1) << "a quarter turn moves it";

    editRecipe([](Recipe& r) { r.cropRect = brisane::CGRectCodable(0.2, 0.1, 0.5, 0.6); });
    EXPECT_EQ(model().whiteBalanceMarkerDisplayPoint(), model().activeDisplayGeometry()->normalizedCropPoint(source));

    // Leaving the tool clears the marker and the target together, so a later arming does not start
    // with an old point.
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(model().whiteBalanceMarkerDisplayPoint());
    EXPECT_FALSE(model().whiteBalanceMarkerSourcePoint());
    EXPECT_FALSE(model().whiteBalanceTarget());
}

}  // namespace
}  // namespace quessel
