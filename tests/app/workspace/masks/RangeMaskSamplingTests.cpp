// Sampling a range mask on the image: accepting or refusing a request, the task against the fake
// loader and engine (what it measures on, its failures and staleness checks), the contributions
// a point, a box and a moved box become, the first sample creating the component and layer, the
// waiting frame, the report and the analysis kept, and moving a sampled box.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/analysis/RangeMaskSampleError.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Point;
using brisane::Rect;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;
using Session = WorkspaceModel::RangeMaskEditingSession;
using Request = RangeMaskSampleRequest;

const std::string v1(brisane::MaskRangeSemantics::version);
const std::string v2(brisane::MaskRangeSemanticsV2::version);
const std::string v3(brisane::MaskRangeSemanticsV3::version);

// The matrix is 30 rows by 40 columns of one grey. Cases tell images apart with isSameImage, and
// the different grey values mark which one was meant to be used.
brisane::Image greyImage(int value = 128)
{
    return brisane::makeImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(value, value, value)), brisane::ColorSpace::sRGB());
}

// Lightness is the one part that varies, so the cases can recognise a sample by it.
brisane::MaskColorSample colourSample(double lightness)
{
    brisane::MaskColorSample sample;
    sample.lightness = lightness;
    sample.a = 5;
    sample.b = -5;
    return sample;
}

// Takes an optional version, as the component's own field does. The tones 0.2 to 0.3 differ from
// both pairs the fixture's region reports, so an untouched box can be told from a measured one.
MaskComponent luminanceWithBox(const std::optional<std::string>& version, Rect box)
{
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = version;
    brisane::MaskLuminanceRangeContribution contribution;
    contribution.sourceGeometry = brisane::MaskRangeSourceRectangle{box.x, box.y, box.width, box.height};
    contribution.baseLower = 0.2;
    contribution.baseUpper = 0.3;
    component.luminanceRangeContributions = std::vector{contribution};
    return component;
}

// Drives the whole path: a request is accepted or refused, its task measures on the fake engine,
// and the result is committed and reported in the model. A case sets what the engine returns,
// opens a session, then calls sample(), or holds the engine at a gate to change things in the
// middle.
class RangeMaskSamplingTest : public ::testing::Test {
public:  // the cases of a table set the fixture up through it
    // Leaves the frame selected with the mask tool active, a decoded source and a fitting
    // analysis, but no session: each case has to open its own before it can sample.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        bench.imageLoader->setImage("/scans/a.tif", source);
        model().selectFrames({frame});
        bench.scheduler.runUntilIdle();
        editRecipe([](auto& recipe) { recipe.filmType = brisane::FilmType::colorNegative; });
        model().setActiveTool(Tool::mask);
        // The decoded source and an analysis that fits are at hand: nothing is decoded or analysed.
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = source; });
        // The preview counts as this frame's source only while the address recorded for it matches
        // the frame's file; a later case breaks the match to force a new decode.
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
        // Has to come after the film type is set, because the key is built from the recipe as it
        // stands at this moment.
        keepAnalysisCurrent();
        bench.engine->setRangeMaskPatch(patch(0.18));
        brisane::RangeMaskRegionMeasurement region;
        // The linear pair (0.1 to 0.4) and the dominant lightness pair (0.3 to 0.6) differ, so the
        // stored bounds show which of them a range's version reads.
        region.luminanceLower = 0.1;
        region.luminanceUpper = 0.4;
        region.dominantLightnessLower = 0.3;
        region.dominantLightnessUpper = 0.6;
        region.colorSamples = {colourSample(40), colourSample(60)};
        region.suggestedColorTolerance = 20;
        bench.engine->setRangeMaskRegion(region);
    }

    WorkspaceModel& model() { return bench.model(); }
    std::size_t index() { return *model().jobIndex(frame); }
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // Changes the recipe in place without recording an undo step, so an edit made here does not
    // disturb the counts a case takes of the undo stack.
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit(jobs[index()].recipe); });
    }
    // Stores the analysis together with the options it counts as made under. The sampler reuses an
    // analysis while these options agree with those the job and recipe give, and analyses again
    // when they do not.
    void keepAnalysisCurrent()
    {
        model().modifyAnalyses([&](auto& analyses) { analyses[frame] = storedAnalysis; });
        model().modifyAnalysisKeys(
            [&](auto& keys) { keys[frame] = makeAnalysisOptions(*model().job(frame), recipe()); });
    }
    // Leaves the measured position unset. The cases still expect the requested point in the
    // contribution, so the position does not depend on what is set here.
    static brisane::RangeMaskPatchMeasurement patch(double luminance)
    {
        brisane::RangeMaskPatchMeasurement measured;
        measured.linearLuminance = luminance;
        measured.sample = colourSample(50);
        measured.suggestedColorTolerance = 12;
        return measured;
    }
    // A creating session of `kind` (a new layer), or one on an existing component.
    void openCreating(MaskKind kind)
    {
        // Each call draws a new generation, so opening again counts as another session even for
        // the same frame and kind, and a task begun under the earlier one is out of date.
        Session session;
        session.generation = Uuid::random();
        session.jobID = frame;
        session.kind = kind;
        session.createsLayer = true;
        model().setRangeMaskEditing(session);
    }
    // The session refers to its target by identifier alone, so the layer must already be in the
    // recipe when a sample is committed.
    void openOn(const MaskLayer& layer, const MaskComponent& component)
    {
        Session session;
        session.generation = Uuid::random();
        session.jobID = frame;
        session.kind = component.kind;
        session.layerID = layer.id;
        session.componentID = component.id;
        model().setRangeMaskEditing(session);
    }
    // Appends to the layers present, so a case that loops has to clear them itself. The returned
    // copy has the identifiers of the stored layer, which openOn() relies on.
    MaskLayer addLayerWith(MaskComponent component)
    {
        MaskLayer layer("Range");
        layer.exposure = 1;
        layer.components = {std::move(component)};
        editRecipe([&](auto& recipe) { recipe.maskLayers.push_back(layer); });
        return layer;
    }
    // Runs the sample's task to its end.
    void finish()
    {
        // Waits for the sampling mark to clear, then drains what the commit set going. With no
        // sample in flight the first wait is over at once, so this also works after a request that
        // was refused.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !isRangeMaskSampling(model()); }));
        bench.scheduler.runUntilIdle();
    }
    // Needs a session to be open beforehand; the request alone does not say which frame, kind or
    // component it is for.
    void sample(const Request& request)
    {
        startRangeMaskSampling(model(), request);
        finish();
    }
    std::optional<std::string> message() { return model().rangeMaskMessage(); }

    test::ModelTestBench bench;
    Uuid frame;
    brisane::Image source = greyImage();
    // Left at its default values; cases that need another analysis change tWhite so that the two
    // compare unequal.
    brisane::NegativeAutoAnalysis storedAnalysis;
};

// --- Accepting a request ---

TEST_F(RangeMaskSamplingTest, RefusalsComeInOrderWithTheirTexts)
{
    // The setup step receives the fixture as an argument, because the table is built before the
    // loop has opened the session that most steps alter.
    struct Case {
        const char* what;
        std::function<void(RangeMaskSamplingTest&)> setUp;
        Request request;
        std::optional<std::string> message;
        bool error;
    };
    // The point and the box both lie well inside the image, so a refusal comes from the state a
    // row sets up and not from the request.
    const Request point = Request::atPoint({0.5, 0.5});
    const Request box = Request::inRegion({0.2, 0.2, 0.3, 0.3});
    const Case cases[] = {
        {"quitting", [](auto& t) { t.model().setIsSettlingForTermination(true); }, point, std::nullopt, false},
        {"another tool", [](auto& t) { t.model().setActiveTool(Tool::crop); }, point, std::nullopt, false},
        {"no session", [](auto& t) { t.model().setRangeMaskEditing(std::nullopt); }, point, std::nullopt, false},
        {"the frame left the queue",
         [](auto& t) {
             // Copies the open session and changes the frame alone, so the lookup of the frame is
             // the one thing that fails.
             Session other = *t.model().rangeMaskEditing();
             other.jobID = Uuid::random();
             t.model().setRangeMaskEditing(other);
         },
         point, std::nullopt, false},
        {"another frame active", [](auto& t) { t.model().setActiveJobID(t.bench.addFrame("/scans/b.tif")); }, point,
         std::nullopt, false},
        {"a sample of this session in flight",
         [](auto& t) { t.model().setRangeMaskSamplingGeneration(t.model().rangeMaskEditing()->generation); }, point,
         "Still reading the last sample, one moment.", false},
        {"a box on a range of a later version",
         [](auto& t) {
             // The session has to be moved onto the new component, as the version is read from the
             // component a session edits; the creating session opened by the loop has none.
             const MaskLayer layer = t.addLayerWith(luminanceWithBox("range-later-v9", {0, 0, 0.1, 0.1}));
             t.openOn(layer, layer.components[0]);
         },
         box, "This range needs a newer version of the app.", true},
        {"denoising without a guide",
         [](auto& t) { t.editRecipe([](auto& recipe) { recipe.denoiseAmount = 0.3; }); }, point,
         "Wait for the full-resolution preview to finish, then sample again.", true},
        {"a model-filled spot without a guide",
         [](auto& t) {
             // The spot's engine is what matters here: the recipe has no denoising in this row,
             // yet the sample must still wait for the full-resolution guide.
             t.editRecipe([](auto& recipe) {
                 recipe.spots.emplace_back();
                 recipe.spots.back().engine = "model";
             });
         },
         box, "Wait for the full-resolution preview to finish, then sample again.", true},
    };
    // Each row starts from an acceptable state and breaks one condition. The first rows are
    // refused in silence, the sample in flight gets a plain notice, and the remaining ones are
    // reported as errors.
    for (const Case& c : cases) {
        openCreating(MaskKind::luminanceRange);
        // The message and its error flag are reset before the setup, so a silent refusal shows up
        // as no text at all instead of the previous row's.
        model().setRangeMaskMessage(std::nullopt);
        model().setRangeMaskMessageIsError(false);
        c.setUp(*this);
        // Taken after the setup, since one row puts a sampling mark there itself. An accepted
        // request would replace it or set it, so an unchanged value shows that no task began.
        const std::optional<Uuid> generation = model().rangeMaskSamplingGeneration();
        const std::size_t calls = bench.engine->rangeMaskCalls().size();

        startRangeMaskSampling(model(), c.request);
        bench.scheduler.runUntilIdle();

        EXPECT_EQ(message(), c.message) << c.what;
        EXPECT_EQ(model().rangeMaskMessageIsError(), c.error) << c.what;
        EXPECT_EQ(model().rangeMaskSamplingGeneration(), generation) << c.what << ": no task started";
        EXPECT_EQ(bench.engine->rangeMaskCalls().size(), calls) << c.what;
        // Back to a plain frame for the next case.
        model().setIsSettlingForTermination(false);
        // Undoes what any of the rows may have changed. The loop opens a new session itself, but
        // the active frame, the tool, the sampling mark and the recipe would carry over to the
        // next row.
        model().setActiveJobID(frame);
        model().setActiveTool(Tool::mask);
        model().setRangeMaskSamplingGeneration(std::nullopt);
        editRecipe([](auto& recipe) {
            recipe.denoiseAmount = 0;
            recipe.spots.clear();
            recipe.maskLayers.clear();
        });
    }
}

// Starts one task per row while the engine is held, and checks the text each request shows at
// once. The results are all dropped at the end, which also tests that dropped tasks clean up after
// themselves.
TEST_F(RangeMaskSamplingTest, AnAcceptedRequestSaysWhatIsBeingRead)
{
    struct Case {
        MaskKind kind;
        Request request;
        const char* progress;
    };
    const Uuid box = Uuid::random();
    const Case cases[] = {
        {MaskKind::colorRange, Request::atPoint({0.5, 0.5}), "Measuring color…"},
        {MaskKind::luminanceRange, Request::atPoint({0.5, 0.5}), "Measuring luminance…"},
        {MaskKind::colorRange, Request::inRegion({0.1, 0.1, 0.2, 0.2}), "Reading those colors…"},
        {MaskKind::luminanceRange, Request::inRegion({0.1, 0.1, 0.2, 0.2}), "Reading those tones…"},
        {MaskKind::luminanceRange, Request::movedRegion({0.1, 0.1, 0.2, 0.2}, box), "Reading the moved rectangle…"},
    };
    // The gate stays shut through the whole loop, so no measurement can finish and replace the
    // progress text before it is checked.
    test::Gate held;
    bench.engine->rangeMaskGate = &held;
    for (const Case& c : cases) {
        openCreating(c.kind);
        startRangeMaskSampling(model(), c.request);
        // Checked without running the scheduler, so the text has to be set by the call itself and
        // not by the task it starts.
        EXPECT_EQ(message(), c.progress);
        EXPECT_FALSE(model().rangeMaskMessageIsError());
        EXPECT_EQ(model().rangeMaskSamplingGeneration(), model().rangeMaskEditing()->generation);
        // The hint depends on the kind alone: a box or a moved box shows the same words as a
        // point, unlike the message above.
        EXPECT_EQ(rangeSamplingHint(model()), c.kind == MaskKind::colorRange ? "Measuring color…" : "Measuring luminance…");
        model().setRangeMaskEditing(std::nullopt);  // its result will be dropped
    }
    // The gate is a local that the engine holds by pointer. It is detached before it is opened,
    // and the wait below lets the tasks end before it goes out of scope.
    bench.engine->rangeMaskGate = nullptr;
    held.open();
    // Counts unfinished tasks instead of using finish(), because the sampling mark knows about one
    // generation while several tasks are still under way here.
    EXPECT_TRUE(bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; }));
    EXPECT_EQ(model().rangeMaskSamplingGeneration(), std::nullopt);
    // Each started task must give back its share of this count even though its session is gone; a
    // missed one would leave the count above zero.
    EXPECT_EQ(model().analysesInFlight(), 0);
}

// --- What the task measures on ---

TEST_F(RangeMaskSamplingTest, TheTaskMeasuresOnTheSourceAndAnalysisThatFit)
{
    // Goes through three states of the frame in turn: source and analysis both fit, neither fits,
    // and a stage that needs no analysis.
    openCreating(MaskKind::luminanceRange);
    sample(Request::atPoint({0.25, 0.75}));
    ASSERT_EQ(bench.engine->rangeMaskCalls().size(), 1u);
    // Copied, because later samples add to the engine's list of calls and could move a referenced
    // entry.
    const auto call = bench.engine->rangeMaskCalls().back();
    EXPECT_TRUE(call.source.isSameImage(source)) << "the decoded source at hand";
    EXPECT_EQ(call.analysis, storedAnalysis) << "the analysis made under the same options";
    EXPECT_EQ(call.sourcePoint, (Point{0.25, 0.75}));
    // The render the first sample's commit asked for leaves a full-resolution guide behind, which
    // a sample would take first: let it end and drop its guide, so that this case measures without one.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; }));
    model().setRangeMaskFullGuideCache(std::nullopt);

    // Another file decoded, an analysis under other options: both made afresh.
    model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/other.tif"; });
    // The stored key now differs from the options the recipe gives, so the analysis no longer fits
    // although its values are unchanged.
    model().modifyAnalysisKeys([&](auto& keys) { keys[frame].edgeExclusion = 0.3; });
    const brisane::Image decoded = greyImage(90);
    bench.imageLoader->setImage("/scans/a.tif", decoded);
    brisane::NegativeAutoAnalysis fresh;
    // Marks the new analysis, so it cannot be mistaken for the default one stored by the fixture.
    fresh.luminance.tWhite = 0.123;
    bench.engine->setAnalysis(fresh);
    sample(Request::atPoint({0.5, 0.5}));
    EXPECT_TRUE(bench.engine->rangeMaskCalls().back().source.isSameImage(decoded));
    EXPECT_TRUE(bench.engine->rangeMaskCalls().back().analysis == fresh);
    EXPECT_EQ(model().analyses().at(frame), fresh) << "the analysis used is kept";
    // The key is kept with the new analysis and follows the current options, not the edge
    // exclusion of 0.3 planted above; the next sample can then reuse the analysis.
    EXPECT_EQ(model().analysisKeys().at(frame), makeAnalysisOptions(*model().job(frame), recipe()));

    // The identity stage converts without an analysis.
    editRecipe([](auto& r) { r.conversionStage = brisane::ConversionStage::identity; });
    sample(Request::atPoint({0.5, 0.5}));
    EXPECT_FALSE(bench.engine->rangeMaskCalls().back().analysis);
}

// Plants a guide by hand and checks that its source, spots and analysis reach the engine in place
// of the frame's own. A later recipe change then shows that the guide stops counting.
TEST_F(RangeMaskSamplingTest, AGuideForTheFramesRecipeIsMeasuredWithItsSpots)
{
    editRecipe([](auto& r) {
        // Denoising makes a guide necessary, so if the planted one were not recognised the request
        // would be refused and no call would be recorded.
        r.denoiseAmount = 0.4;
        r.rotationDegrees = 90;
        r.straightenDegrees = 3;
    });
    // The key is the recipe with rotation and straightening set to 0, so a guide still fits after
    // the frame was turned. Here a recipe at 90 and 3 degrees matches a key at 0 and 0.
    brisane::NegativeConversionRecipe key = recipe();
    key.rotationDegrees = 0;
    key.straightenDegrees = 0;
    WorkspaceModel::RangeMaskGuideCache guide;
    guide.jobID = frame;
    guide.key = key;
    guide.source = greyImage(200);
    guide.pipelineRecipe = recipe();
    // The extra spot exists in the guide's recipe but not in the frame's, so finding it in the
    // engine's call shows which of the two recipes was passed on.
    guide.pipelineRecipe.spots.emplace_back();
    brisane::NegativeAutoAnalysis guideAnalysis;
    guideAnalysis.luminance.tWhite = 0.456;
    guide.analysis = guideAnalysis;
    model().setRangeMaskFullGuideCache(guide);
    openCreating(MaskKind::colorRange);

    sample(Request::atPoint({0.5, 0.5}));
    const auto call = bench.engine->rangeMaskCalls().back();
    EXPECT_TRUE(call.source.isSameImage(guide.source));
    EXPECT_EQ(call.recipe.spots, guide.pipelineRecipe.spots);
    EXPECT_EQ(call.analysis, guideAnalysis);

    // A guide made for another recipe is not used: the sample waits for the render.
    editRecipe([](auto& r) { r.exposure = 0.7; });
    const std::size_t calls = bench.engine->rangeMaskCalls().size();
    startRangeMaskSampling(model(), Request::atPoint({0.5, 0.5}));
    EXPECT_EQ(message(), "Wait for the full-resolution preview to finish, then sample again.");
    EXPECT_EQ(bench.engine->rangeMaskCalls().size(), calls);
}

// --- Failures and staleness ---

TEST_F(RangeMaskSamplingTest, AFailedMeasurementSaysWhyUnlessTheSessionMovedOn)
{
    // Each row names a request, what the engine throws, whether the session is replaced meanwhile,
    // and the text that must be left at the end.
    struct Case {
        const char* what;
        Request request;
        std::function<void()> failure;
        bool sessionEnds;
        std::optional<std::string> message;
    };
    // The same error is used for the point and the box, so the different advice they give has to
    // come from the kind of request.
    const auto sampleError = [] { throw brisane::RangeMaskSampleError(brisane::RangeMaskSampleError::Case::insufficientSupport); };
    // An error of another type shows its own text. Cancelling shows nothing new, so the progress
    // text of the request is still there afterwards.
    const Case cases[] = {
        {"a point", Request::atPoint({0.5, 0.5}), sampleError, false, "Choose a point farther inside the photograph."},
        {"a box", Request::inRegion({0.1, 0.1, 0.2, 0.2}), sampleError, false,
         "Nothing measurable. Try a bigger box or more detail."},
        {"a loader error", Request::inRegion({0.1, 0.1, 0.2, 0.2}), [] { throw std::runtime_error("The file is gone."); },
         false, "The file is gone."},
        {"a session that ended", Request::atPoint({0.5, 0.5}), sampleError, true, std::nullopt},
        {"cancelled", Request::atPoint({0.5, 0.5}), [] { throw brisane::CancellationError(); }, false,
         "Measuring luminance…"},
    };
    for (const Case& c : cases) {
        openCreating(MaskKind::luminanceRange);
        // Set before the request, and the engine is held as well, so the failure cannot surface
        // until the session has had its chance to change.
        bench.engine->rangeMaskFailure = c.failure;
        test::Gate held;
        bench.engine->rangeMaskGate = &held;
        startRangeMaskSampling(model(), c.request);
        // The task has to be inside the measurement before the session is replaced; otherwise the
        // row would test a request that never got going.
        test::runUntilHeld(bench, held);
        if (c.sessionEnds) {
            openCreating(MaskKind::luminanceRange);  // a new session: the old one's failure is not shown
            // Clears the old progress text, so that no message at the end means the late failure
            // wrote nothing.
            model().setRangeMaskMessage(std::nullopt);
        }
        bench.engine->rangeMaskGate = nullptr;
        held.open();
        finish();
        EXPECT_EQ(message(), c.message) << c.what;
        EXPECT_TRUE(recipe().maskLayers.empty()) << c.what;
        // The mark is cleared after a failure or a cancellation too; left in place, it would have
        // the next sample of that session refused as still being read.
        EXPECT_FALSE(model().rangeMaskSamplingGeneration()) << c.what;
        EXPECT_EQ(model().analysesInFlight(), 0) << c.what;
    }
    bench.engine->rangeMaskFailure = nullptr;
}

// Holds each measurement, edits the recipe, then lets the measurement finish. The result then
// belongs to a recipe that no longer exists, and must be dropped with a text that fits the
// request.
TEST_F(RangeMaskSamplingTest, AFrameThatChangedWhileMeasuringIsNotWritten)
{
    const MaskLayer layer = addLayerWith(luminanceWithBox(v2, {0.1, 0.1, 0.2, 0.2}));
    // The moved box must name a contribution that really exists, so that the change of recipe is
    // the reason it is refused and not a missing box.
    const Uuid box = layer.components[0].luminanceRangeContributions->front().id;
    struct Case {
        Request request;
        const char* message;
    };
    const Case cases[] = {
        {Request::atPoint({0.5, 0.5}), "The image changed. Pick it again."},
        {Request::inRegion({0.3, 0.3, 0.2, 0.2}), "The image changed. Draw the box again."},
        {Request::movedRegion({0.2, 0.2, 0.2, 0.2}, box), "The edit changed while reading that box. Try again."},
    };
    for (const Case& c : cases) {
        openOn(layer, layer.components[0]);
        test::Gate held;
        bench.engine->rangeMaskGate = &held;
        startRangeMaskSampling(model(), c.request);
        test::runUntilHeld(bench, held);
        // Adds to the exposure instead of setting it, so that each pass of the loop really changes
        // the recipe.
        editRecipe([](auto& r) { r.exposure += 0.5; });  // a slider moved meanwhile
        bench.engine->rangeMaskGate = nullptr;
        held.open();
        finish();
        EXPECT_EQ(message(), c.message);
        EXPECT_TRUE(model().rangeMaskMessageIsError());
        // The component is unchanged even in the row that moves a box, so a stale result neither
        // adds to nor replaces what is there.
        EXPECT_EQ(recipe().maskLayers[0].components[0], layer.components[0]);
        EXPECT_TRUE(model().undoStack().empty());
    }
}

// --- What a sample becomes ---

TEST_F(RangeMaskSamplingTest, PointsBecomeContributionsByKindAndVersion)
{
    // Tolerance and radius count for colour rows, luminance and the two bounds for luminance rows.
    // The columns a row does not use hold values that are not checked.
    struct Case {
        const char* what;
        MaskKind kind;
        std::optional<std::string> version;  // none: the sample creates the component
        double luminance;
        double tolerance;
        double lower, upper, radius;
    };
    // Computed with the semantics' own function, since the third version stores lightness and not
    // the linear 0.18 that the engine measures.
    const double lightness = brisane::MaskRangeSemanticsV3::normalizedLightness(0.18);
    // The luminance is clamped to 0 to 1 before the margin of 0.05 is applied: 1.2 gives 0.95 to
    // 1, and -0.1 gives 0 to 0.05. For a point, a tolerance of 2 becomes radius 4 and 350 becomes
    // 299.
    const Case cases[] = {
        {"luminance, second version, above 1", MaskKind::luminanceRange, v2, 1.2, 0, 0.95, 1, 0},
        {"luminance, second version, below 0", MaskKind::luminanceRange, v2, -0.1, 0, 0, 0.05, 0},
        {"luminance, third version: lightness", MaskKind::luminanceRange, v3, 0.18, 0, lightness - 0.05, lightness + 0.05, 0},
        {"luminance, new: lightness", MaskKind::luminanceRange, std::nullopt, 0.18, 0, lightness - 0.05, lightness + 0.05, 0},
        {"colour, small tolerance", MaskKind::colorRange, std::nullopt, 0.18, 2, 0, 0, 4},
        {"colour, large tolerance", MaskKind::colorRange, std::nullopt, 0.18, 350, 0, 0, 299},
    };
    for (const Case& c : cases) {
        editRecipe([](auto& r) { r.maskLayers.clear(); });
        std::optional<MaskLayer> layer;
        if (c.version) {
            // Adding the layer comes first, since the session opened on it is useless until the
            // recipe holds the component.
            layer = addLayerWith(luminanceWithBox(*c.version, {0, 0, 0.1, 0.1}));
            openOn(*layer, layer->components[0]);
        } else {
            openCreating(c.kind);
        }
        brisane::RangeMaskPatchMeasurement measured = patch(c.luminance);
        measured.suggestedColorTolerance = c.tolerance;
        // The engine returns what was last set, so the row's values have to be in place before the
        // sample starts.
        bench.engine->setRangeMaskPatch(measured);
        sample(Request::atPoint({0.4, 0.6}));

        ASSERT_EQ(recipe().maskLayers.size(), 1u) << c.what;
        const MaskComponent& component = recipe().maskLayers[0].components[0];
        if (c.kind == MaskKind::luminanceRange) {
            // The last contribution is the new one; rows that start from an existing component
            // still have its box at the front.
            const auto& added = component.luminanceRangeContributions->back();
            EXPECT_NEAR(added.baseLower, c.lower, 1e-12) << c.what;
            EXPECT_NEAR(added.baseUpper, c.upper, 1e-12) << c.what;
            EXPECT_EQ(added.sourceGeometry, brisane::MaskRangeSourceGeometry(brisane::MaskRangeSourcePoint{0.4, 0.6}));
            EXPECT_EQ(message(), "Luminance range seeded.");
        } else {
            const auto& added = component.colorRangeContributions->back();
            EXPECT_EQ(added.baseRadius, c.radius) << c.what;
            ASSERT_EQ(added.representatives.size(), 1u);
            EXPECT_EQ(added.representatives[0].lightness, 50);
            // The point's sample is stored under a fresh identifier, so measuring the same patch
            // twice does not give two samples that share one.
            EXPECT_NE(added.representatives[0].id, measured.sample.id) << "a new sample identifier";
            EXPECT_EQ(message(), "Color sample added.");
        }
        EXPECT_FALSE(model().rangeMaskMessageIsError());
        // The marker follows the point of the latest committed sample, in the same source
        // coordinates as the request.
        EXPECT_EQ(model().rangeMaskMarkerSourcePoint(), (Point{0.4, 0.6}));
    }
}

TEST_F(RangeMaskSamplingTest, BoxesKeepAtMostEightColoursAndAColourlessBoxAddsNothing)
{
    struct Case {
        std::size_t colours;
        double tolerance;
        std::size_t kept;
        double radius;
    };
    // Eleven colours are cut to 8 and a tolerance of -1 is raised to 0; 350 is lowered to 300.
    // With no colours there is nothing to keep, whatever the tolerance says.
    const Case cases[] = {{11, -1, 8, 0}, {3, 350, 3, 300}, {0, 20, 0, 0}};
    for (const Case& c : cases) {
        editRecipe([](auto& r) { r.maskLayers.clear(); });
        // Emptied for each row, because the last one checks that the refused sample added no step
        // and the rows before it did add theirs.
        model().modifyUndoStack([](auto& steps) { steps.clear(); });
        openCreating(MaskKind::colorRange);
        brisane::RangeMaskRegionMeasurement region;
        for (std::size_t i = 0; i < c.colours; ++i)
            region.colorSamples.push_back(colourSample(10.0 * i));
        region.suggestedColorTolerance = c.tolerance;
        bench.engine->setRangeMaskRegion(region);
        // Drawn from right to left: x = 0.5 with width -0.2 covers 0.3 to 0.5, so the stored
        // rectangle has to start at 0.3 with width 0.2.
        sample(Request::inRegion({0.5, 0.4, -0.2, 0.3}));
        if (c.kept == 0) {
            EXPECT_EQ(message(), "No usable color there. Try a bigger box.");
            EXPECT_TRUE(model().rangeMaskMessageIsError());
            EXPECT_TRUE(recipe().maskLayers.empty());
            EXPECT_TRUE(model().undoStack().empty());
            continue;
        }
        const auto& added = recipe().maskLayers[0].components[0].colorRangeContributions->back();
        ASSERT_EQ(added.representatives.size(), c.kept);
        EXPECT_EQ(added.representatives[0], region.colorSamples[0]) << "kept as measured";
        EXPECT_EQ(added.baseRadius, c.radius);
        EXPECT_EQ(added.sourceGeometry,
                  brisane::MaskRangeSourceGeometry(brisane::MaskRangeSourceRectangle{0.3, 0.4, 0.2, 0.3}));
        EXPECT_EQ(message(), "Color rectangle added.");
    }
}

TEST_F(RangeMaskSamplingTest, TheFirstSampleCreatesTheLayerAndTheNextOnesAddToIt)
{
    openCreating(MaskKind::luminanceRange);
    // Switched off first, so the check below shows that creating the layer turns the overlay on.
    model().setMaskOverlayVisible(false);
    // Kept by value, because the commit rewrites the model's session and the identifier has to be
    // compared across that change.
    const Uuid generation = model().rangeMaskEditing()->generation;
    sample(Request::atPoint({0.5, 0.5}));

    ASSERT_EQ(recipe().maskLayers.size(), 1u);
    const MaskLayer& layer = recipe().maskLayers[0];
    EXPECT_EQ(layer.name, "Luminance Range");
    ASSERT_EQ(layer.components.size(), 1u);
    const MaskComponent& component = layer.components[0];
    EXPECT_EQ(component.mode, brisane::MaskCombineMode::add);
    // A luminance range created by sampling starts at the third version, which is why its bounds
    // are in lightness; a colour range created this way gets the second.
    EXPECT_EQ(component.rangeSemanticsVersion, v3);
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
    EXPECT_TRUE(model().maskOverlayVisible());
    const Session& session = *model().rangeMaskEditing();
    // The same generation with the new identifiers filled in means the user's session goes on, now
    // aimed at the component that was just made.
    EXPECT_EQ(session.generation, generation);
    EXPECT_EQ(session.layerID, layer.id);
    EXPECT_EQ(session.componentID, component.id);
    EXPECT_FALSE(session.createsLayer);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>());

    // No session is opened in between: the box lands in the same component only because the first
    // commit updated the session.
    sample(Request::inRegion({0.1, 0.1, 0.3, 0.3}));
    ASSERT_EQ(recipe().maskLayers.size(), 1u);
    EXPECT_EQ(recipe().maskLayers[0].components[0].luminanceRangeContributions->size(), 2u);
    EXPECT_EQ(message(), "Tone rectangle added.");
    EXPECT_EQ(model().undoStack().size(), 2u);
}

TEST_F(RangeMaskSamplingTest, AFirstVersionColourRangeIsUpgradedInsideTheSamplesStep)
{
    MaskComponent colour(MaskKind::colorRange);
    // Samples and a tolerance directly on the component, with no version set, are the first
    // version's form. A sample cannot be appended to it as a contribution until it has been
    // converted.
    colour.colorSamples = {colourSample(30)};
    colour.colorTolerance = 10;
    const MaskLayer layer = addLayerWith(colour);
    openOn(layer, colour);
    sample(Request::inRegion({0.1, 0.1, 0.3, 0.3}));
    const MaskComponent& upgraded = recipe().maskLayers[0].components[0];
    EXPECT_EQ(upgraded.rangeSemanticsVersion, v2);
    ASSERT_TRUE(upgraded.colorRangeContributions);
    EXPECT_EQ(upgraded.colorRangeContributions->size(), 2u) << "the old samples, then the box";
    // The upgrade and the new box share one step; a separate step for the upgrade would make the
    // user undo twice to get rid of one sample.
    EXPECT_EQ(model().undoStack().size(), 1u);
    model().undoOrRedo(false);
    EXPECT_EQ(recipe().maskLayers[0].components[0], colour) << "one undo gives the first version back";
}

TEST_F(RangeMaskSamplingTest, AWaitingFrameDropsTheSampleWithItsNotice)
{
    openCreating(MaskKind::luminanceRange);
    // The frame waits for its film base before the request is made, and the session is left open
    // throughout.
    model().setFilmBaseApplyPendingIDs({frame});
    sample(Request::atPoint({0.5, 0.5}));
    EXPECT_TRUE(recipe().maskLayers.empty());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(message(), "Change dropped: this frame is waiting for the film base");
    EXPECT_TRUE(model().rangeMaskMessageIsError());
    EXPECT_EQ(model().filmBaseApplyNotice(), "Change dropped: this frame is waiting for the film base");
    // The marker shows a point that was taken, so a dropped sample must not place one.
    EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());

    // Lifting the wait is enough: the session was neither closed nor changed by the drop, so the
    // same request now creates the layer.
    model().setFilmBaseApplyPendingIDs({});
    sample(Request::atPoint({0.5, 0.5}));
    EXPECT_EQ(recipe().maskLayers.size(), 1u) << "sampled again at once";
}

// --- Moving a sampled box ---

TEST_F(RangeMaskSamplingTest, AMovedBoxStaysInsideTheImageAndIsReplacedInPlace)
{
    model().modifySourcePreviews([&](auto& previews) { previews[frame] = source; });
    // The box spans x from 0.6 to 0.9, which leaves 0.1 of room on the right for the move below.
    MaskComponent range = luminanceWithBox(v2, {0.6, 0.2, 0.3, 0.2});
    range.luminanceRangeContributions->push_back(range.luminanceRangeContributions->front());
    // The copy would share the first box's identifier, and the identifier is what a move uses to
    // find its target.
    range.luminanceRangeContributions->back().id = Uuid::random();
    const MaskLayer layer = addLayerWith(range);
    openOn(layer, range);
    const Uuid moved = range.luminanceRangeContributions->front().id;

    // Dragged 0.3 to the right: the box's right edge was at 0.9, so it moves by 0.1.
    moveRangeMaskRectangle(model(), moved, Rect{0.6, 0.2, 0.3, 0.2}, Point{0.5, 0.5}, Point{0.8, 0.5});
    EXPECT_EQ(message(), "Reading the moved rectangle…");
    finish();
    const auto& calls = bench.engine->rangeMaskCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The asked shift of 0.3 is cut to 1 - 0.9 = 0.1, so x goes from 0.6 to 0.7. The box keeps its
    // size and is shifted less, instead of being cut off at the edge.
    EXPECT_NEAR(calls.back().sourceRect->x, 0.7, 1e-12);
    EXPECT_NEAR(calls.back().sourceRect->y, 0.2, 1e-12);
    const auto& contributions = *recipe().maskLayers[0].components[0].luminanceRangeContributions;
    ASSERT_EQ(contributions.size(), 2u);
    EXPECT_EQ(contributions[0].id, moved) << "replaced in place";
    // The second version takes the linear pair 0.1 to 0.4 from the measured region; the dominant
    // pair would have given 0.3 to 0.6.
    EXPECT_EQ(contributions[0].baseLower, 0.1);
    EXPECT_EQ(contributions[0].baseUpper, 0.4) << "a second-version range reads linear luminance";
    EXPECT_EQ(contributions[1], range.luminanceRangeContributions->back());
    EXPECT_EQ(message(), "Rectangle moved.");
    EXPECT_EQ(model().undoStack().size(), 1u);

    // Grabbed where it was before: it moved since, so nothing is sampled.
    moveRangeMaskRectangle(model(), moved, Rect{0.6, 0.2, 0.3, 0.2}, Point{0.5, 0.5}, Point{0.6, 0.5});
    EXPECT_EQ(message(), "That rectangle moved. Grab it again.");
    // An unknown identifier gets a text of its own, different from that of a box whose rectangle
    // no longer agrees with the one that was grabbed.
    moveRangeMaskRectangle(model(), Uuid::random(), Rect{0.6, 0.2, 0.3, 0.2}, Point{0.5, 0.5}, Point{0.6, 0.5});
    EXPECT_EQ(message(), "That rectangle is gone. Nothing to move.");
    EXPECT_TRUE(model().rangeMaskMessageIsError());
    // Still the single call of the successful move, so both refusals were decided before anything
    // was measured.
    EXPECT_EQ(bench.engine->rangeMaskCalls().size(), 1u);
}

// Lets two sessions' tasks overlap and checks that the end of the older one neither clears the
// newer one's mark nor writes a result.
TEST_F(RangeMaskSamplingTest, OnlyTheTasksOwnSessionLosesItsSamplingMark)
{
    openCreating(MaskKind::luminanceRange);
    // Copied before the next session replaces it in the model, as the first task's end is reported
    // with the session it began under.
    const Session first = *model().rangeMaskEditing();
    test::Gate held;
    bench.engine->rangeMaskGate = &held;
    startRangeMaskSampling(model(), Request::atPoint({0.5, 0.5}));
    test::runUntilHeld(bench, held);
    EXPECT_EQ(model().analysesInFlight(), 1);

    openCreating(MaskKind::luminanceRange);  // a new session may sample at once
    // Accepted while the first task is still held: a request is refused as being in flight only
    // when the mark carries its own session's generation.
    startRangeMaskSampling(model(), Request::atPoint({0.5, 0.5}));
    const Uuid second = model().rangeMaskEditing()->generation;
    EXPECT_EQ(model().rangeMaskSamplingGeneration(), second);
    // Called by hand while the engine is still held, which places the first session's end at the
    // moment when the mark already belongs to the second.
    finishRangeMaskSampling(model(), first);
    EXPECT_EQ(model().rangeMaskSamplingGeneration(), second) << "the first task's end leaves the second alone";

    bench.engine->rangeMaskGate = nullptr;
    held.open();
    finish();
    // Both measurements come back once the gate opens, but the first carries a generation that is
    // no longer the open session's, so it creates no layer.
    EXPECT_EQ(recipe().maskLayers.size(), 1u) << "only the second session's sample is written";
    EXPECT_EQ(model().analysesInFlight(), 0);
}

}  // namespace
}  // namespace quessel
