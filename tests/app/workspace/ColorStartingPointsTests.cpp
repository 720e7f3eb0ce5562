// The colour starting points: the enumeration and the reset to the converted result, As
// Converted applied at once, and the automatic points measured over fakes on virtual time.

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/ColorStartingPoint.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Point = QSColorStartingPoint;
using Recipe = brisane::NegativeConversionRecipe;

// Checks how a starting point rewrites the white balance of a recipe, first in the plain functions
// and then through the model with a fake engine. As Converted writes the recipe within the call.
// An automatic point first marks the model as sampling and posts a message, then waits for the
// engine, and writes its result only if the frame and its recipe are still as they were measured.
// A gate holds the engine's measurement so that a test can change the model in between, and
// settle() then runs the scheduler until the work is over. This text is what such a change leaves
// as the message.
const char* const staleText = "The image changed during analysis. Choose the starting point again.";

TEST(ColorStartingPointTest, RawValuesAndTitles)
{
    struct Case {
        Point point;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {
        {Point::asConverted, "as-converted", "As Converted"},   {Point::autoNeutral, "auto-neutral", "Auto Neutral"},
        {Point::autoWarm, "auto-warm", "Auto Warm"},             {Point::autoCool, "auto-cool", "Auto Cool"},
        {Point::averageNeutral, "average-neutral", "Average Neutral"}, {Point::custom, "custom", "Custom"},
    };
    // Stops the test before the loop could index past either list, and makes a new enumerator fail
    // here until the table has a row for it.
    ASSERT_EQ(brisane::allCases<Point>().size(), std::size(cases));
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        EXPECT_EQ(brisane::allCases<Point>()[at], cases[at].point) << "declaration order";
        EXPECT_EQ(toString(cases[at].point), cases[at].raw);
        EXPECT_EQ(title(cases[at].point), cases[at].title);
        EXPECT_EQ(brisane::fromString<Point>(cases[at].raw), cases[at].point);
    }
    // Parsing is exact: a title, another case, an underscore for the hyphen or a trailing space
    // gives no value.
    for (const char* unknown : {"", "As Converted", "auto_neutral", "custom ", "AUTO-WARM"})
        EXPECT_FALSE(brisane::fromString<Point>(unknown)) << unknown;
}

// Exposure, the tone point and a mask layer with its own temperature get non-default values, so a
// reset that reached beyond the frame's white balance would show up in the comparison.
TEST(ColorStartingPointTest, ResetToAsConvertedTouchesOnlyTheWhiteBalance)
{
    Recipe recipe{};
    recipe.temperature = 12;
    recipe.tint = -4;
    recipe.redBalance = 3;
    recipe.greenBalance = -2;
    recipe.blueBalance = 1;
    recipe.exposure = 0.7;
    recipe.qsColorStartingPointID = "auto-warm";
    recipe.qsColorStartingPointVersion = 1;
    recipe.qsToneStartingPointID = "deep";
    brisane::MaskLayer layer;
    layer.temperature = 40;
    recipe.maskLayers.push_back(layer);

    // With true as second argument the recipe comes back untouched, its starting point identifier
    // included.
    EXPECT_EQ(recipeResetToAsConverted(recipe, true), recipe);

    Recipe expected = recipe;
    expected.temperature = 0;
    expected.tint = 0;
    expected.redBalance = 0;
    expected.greenBalance = 0;
    expected.blueBalance = 0;
    expected.qsColorStartingPointID = "as-converted";
    expected.qsColorStartingPointVersion = 1;
    EXPECT_EQ(recipeResetToAsConverted(recipe, false), expected);
}

// A stored identifier decides before any value is looked at: auto-warm with temperature 40 still
// shows Auto Warm. Without one the five balance values decide, all 0 giving As Converted and a
// single other value, such as tint 0.5, giving Custom. An identifier that does not parse also
// reads as Custom.
TEST(ColorStartingPointTest, TheStartingPointARecipeShows)
{
    struct Case {
        const char* what;
        std::function<void(Recipe&)> arrange;
        Point shown;
    };
    const Case cases[] = {
        {"never had one, all five at 0", [](Recipe&) {}, Point::asConverted},
        {"never had one, tint 0.5", [](Recipe& r) { r.tint = 0.5; }, Point::custom},
        {"never had one, blue balance -1", [](Recipe& r) { r.blueBalance = -1; }, Point::custom},
        {"a tone value does not count", [](Recipe& r) { r.exposure = 1; }, Point::asConverted},
        {"a stored point whatever the values", [](Recipe& r) {
             r.qsColorStartingPointID = "auto-warm";
             r.temperature = 40;
         }, Point::autoWarm},
        {"the version is not consulted", [](Recipe& r) {
             r.qsColorStartingPointID = "average-neutral";
             r.qsColorStartingPointVersion = 9;
         }, Point::averageNeutral},
        {"stored custom with the values at 0", [](Recipe& r) { r.qsColorStartingPointID = "custom"; }, Point::custom},
        {"an identifier written by a newer version", [](Recipe& r) { r.qsColorStartingPointID = "auto-film"; },
         Point::custom},
    };
    for (const Case& test : cases) {
        Recipe recipe;
        test.arrange(recipe);
        EXPECT_EQ(currentColorStartingPoint(recipe), test.shown) << test.what;
    }
    // Leaves out As Converted and Custom, which need no measurement. The comparison covers the
    // order as well.
    EXPECT_EQ(automaticColorStartingPoints,
              (std::array{Point::autoNeutral, Point::autoWarm, Point::autoCool, Point::averageNeutral}));
    EXPECT_EQ(currentColorStartingPoint(recipeResetToAsConverted(Recipe{}, false)), Point::asConverted);
}

// cv::Mat takes rows before columns, so the height goes first: colourImage(40, 30) is 40 wide and
// 30 high.
brisane::Image colourImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)), brisane::ColorSpace::sRGB());
}

// Stands in for a measurement that succeeded, hence the converged status; the fields not set here
// keep their defaults.
brisane::AutomaticWhiteBalanceResult solvedAt(double temperature, double tint)
{
    brisane::AutomaticWhiteBalanceResult result;
    result.solution.temperature = temperature;
    result.solution.tint = tint;
    result.solution.status = brisane::WhiteBalanceSolveStatus::converged;
    return result;
}

// Two colour frames over fakes, the first active, shown and analysed, with a white balance
// of its own.
class StartingPointScenario {
public:
    StartingPointScenario()
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", colourImage(40, 30));
        bench.imageLoader->setImage("/scans/b.tif", colourImage(30, 40));
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            // Both frames get the same values. They must be colour negatives, since an automatic
            // point does nothing on a black and white frame, and none of the balances is 0, so
            // that a reset of each can be seen.
            for (brisane::NegativeConversionJob& job : jobs) {
                job.recipe.filmType = brisane::FilmType::colorNegative;
                job.recipe.temperature = 5;
                job.recipe.tint = -3;
                job.recipe.redBalance = 7;
                job.recipe.greenBalance = -1;
                job.recipe.blueBalance = 2;
                job.recipe.exposure = 0.4;
            }
        });
        model().selectFrames({a});
        // Rendering and settling here gives the frame its source preview and analysis, so a
        // measurement started by a test finds both in place.
        model().requestRender(false);
        settle();
        // Non-fatal on purpose: gtest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(model().sourcePreviews().contains(a) && model().analyses().contains(a));
        bench.engine->setAutomaticResult(solvedAt(30, -6));
    }

    WorkspaceModel& model() { return bench.model(); }
    // Refers to the live recipe in the model, so a test that compares before and after has to take
    // a copy. The frame must still exist, because the job is dereferenced unchecked.
    const Recipe& recipe() { return model().job(a)->recipe; }
    void editRecipe(const std::function<void(Recipe&)>& edit)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit(jobs[*model().jobIndex(a)].recipe); });
    }
    // Waits for sampling, analyses and rendering together, then drains what they left queued. The
    // ASSERT leaves only this function when it fails; the calling test goes on. A sampling flag
    // set by hand would keep the condition from ever becoming true.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return !model().whiteBalanceSampling() && model().analysesInFlight() == 0 && !model().renderInFlight()
                   && !model().isRendering();
        }));
        bench.scheduler.runUntilIdle();
    }
    void runUntilHeld(test::Gate& gate) { test::runUntilHeld(bench, gate); }
    void expectNothingRunning()
    {
        EXPECT_FALSE(model().whiteBalanceSampling());
        EXPECT_EQ(model().analysesInFlight(), 0);
    }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
};

// Inheriting the scenario lets single tests use its members directly. The table tests build a new
// scenario per case instead, so undo steps, messages and engine calls start from nothing each
// time.
class ColorStartingPointsTest : public ::testing::Test, public StartingPointScenario {};

TEST_F(ColorStartingPointsTest, AsConvertedAppliesAtOnceAsOneUndoStep)
{
    const Recipe before = recipe();
    model().applyColorStartingPoint(Point::asConverted);
    EXPECT_EQ(recipe(), recipeResetToAsConverted(before, false));
    EXPECT_EQ(recipe().exposure, 0.4);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(model().whiteBalanceMessage(), "As Converted applied.");
    EXPECT_FALSE(model().whiteBalanceMessageIsError());
    // The converted result is known without looking at the image, so the engine is never asked.
    EXPECT_TRUE(bench.engine->automaticCalls().empty());

    // Already at the converted result: nothing, not even a message.
    model().setWhiteBalanceMessage(std::nullopt);
    model().applyColorStartingPoint(Point::asConverted);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_FALSE(model().whiteBalanceMessage());

    // The one undo step has to bring back everything the reset touched, identifier and version as
    // well as the five values.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe(), before);
}

TEST_F(ColorStartingPointsTest, AsConvertedIgnoresARunningMeasurementWhichThenEndsStale)
{
    test::Gate gate;
    bench.engine->whiteBalanceGate = &gate;
    model().applyColorStartingPoint(Point::autoNeutral);
    // The measurement must have reached the gate before the next call. Otherwise the reset might
    // come before the engine started, and there would be no running measurement to go stale.
    runUntilHeld(gate);
    model().applyColorStartingPoint(Point::asConverted);
    // Checked while the gate is still closed: As Converted neither waits for the measurement nor
    // is refused because of it.
    EXPECT_EQ(recipe().temperature, 0);
    gate.open();
    settle();
    // The gate is a local of the test and is destroyed before the bench, so the engine must not
    // keep its address.
    bench.engine->whiteBalanceGate = nullptr;
    EXPECT_EQ(model().whiteBalanceMessage(), staleText);
    EXPECT_TRUE(model().whiteBalanceMessageIsError());
    EXPECT_EQ(recipe().qsColorStartingPointID, "as-converted");
    // The single step belongs to As Converted; the stale measurement added none.
    EXPECT_EQ(model().undoStack().size(), 1u);
    expectNothingRunning();
}

TEST_F(ColorStartingPointsTest, NothingHappensUnderTheCommonGuards)
{
    struct Case {
        const char* name;
        Point point;
        std::function<void(StartingPointScenario&)> arrange;
    };
    const Case cases[] = {
        {"custom", Point::custom, [](StartingPointScenario&) {}},
        {"settling for termination", Point::asConverted,
         [](StartingPointScenario& t) { t.model().setIsSettlingForTermination(true); }},
        {"settling, automatic", Point::autoWarm, [](StartingPointScenario& t) { t.model().setIsSettlingForTermination(true); }},
        {"no active frame", Point::asConverted, [](StartingPointScenario& t) { t.model().setActiveJobID(std::nullopt); }},
        {"black and white", Point::autoNeutral,
         [](StartingPointScenario& t) { t.editRecipe([](Recipe& r) { r.filmType = brisane::FilmType::blackAndWhite; }); }},
        {"an automatic point while one runs", Point::autoCool,
         [](StartingPointScenario& t) { t.model().setWhiteBalanceSampling(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartingPointScenario t;
        c.arrange(t);
        // Copied after the arrangement, since the black and white case edits the recipe itself.
        // That edit goes through modifyJobs and records no undo step, so the stack can still be
        // expected empty.
        const Recipe before = t.recipe();
        t.model().applyColorStartingPoint(c.point);
        // Not settle(): the case that sets the sampling flag by hand has no measurement behind it
        // to clear the flag, so settle() would fail.
        t.bench.scheduler.runUntilIdle();
        EXPECT_EQ(t.recipe(), before);
        EXPECT_TRUE(t.model().undoStack().empty());
        EXPECT_FALSE(t.model().whiteBalanceMessage());
        EXPECT_TRUE(t.bench.engine->automaticCalls().empty());
    }
    // Waiting for a film base: As Converted posts the waiting notice and changes nothing.
    model().setFilmBaseApplyPendingIDs({a});
    model().applyColorStartingPoint(Point::asConverted);
    // Still the scenario's own 5, where the reset would have written 0.
    EXPECT_EQ(recipe().temperature, 5);
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// Auto Warm adds 12 to the solved temperature and Auto Cool takes 12 away, with the sum held
// within -100 to 100: 30 becomes 42 or 18, 95 + 12 = 107 is stored as 100, and -95 - 12 = -107 as
// -100. The two neutral points store the solution as it is. They differ in the mode passed to the
// engine, which warm and cool share with Auto Neutral.
TEST_F(ColorStartingPointsTest, AutomaticPointsSetTheSolvedBalanceWithTheirOffset)
{
    struct Case {
        Point point;
        double solved;
        double stored;
        brisane::AutomaticWhiteBalanceMode mode;
        const char* message;
    };
    const Case cases[] = {
        {Point::autoNeutral, 30, 30, brisane::AutomaticWhiteBalanceMode::bestNeutral, "Auto Neutral applied."},
        {Point::autoWarm, 30, 42, brisane::AutomaticWhiteBalanceMode::bestNeutral, "Auto Warm applied."},
        {Point::autoWarm, 95, 100, brisane::AutomaticWhiteBalanceMode::bestNeutral, "Auto Warm applied."},
        {Point::autoCool, 30, 18, brisane::AutomaticWhiteBalanceMode::bestNeutral, "Auto Cool applied."},
        {Point::autoCool, -95, -100, brisane::AutomaticWhiteBalanceMode::bestNeutral, "Auto Cool applied."},
        {Point::averageNeutral, -95, -95, brisane::AutomaticWhiteBalanceMode::averageNeutral, "Average Neutral applied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StartingPointScenario t;
        t.bench.engine->setAutomaticResult(solvedAt(c.solved, -6));
        const Recipe before = t.recipe();
        t.model().applyColorStartingPoint(c.point);
        // Read before the scheduler runs, so the flag and the message must be set within the call
        // itself.
        EXPECT_TRUE(t.model().whiteBalanceSampling());
        EXPECT_EQ(t.model().whiteBalanceMessage(), "Analyzing neutral color…");
        t.settle();

        // Fatal, because the lines below index the first call.
        ASSERT_EQ(t.bench.engine->automaticCalls().size(), 1u);
        EXPECT_EQ(t.bench.engine->automaticCalls()[0].mode, c.mode);
        // The engine receives the recipe as it stood when the point was chosen, old balances
        // included; they are set to 0 only when the result is written.
        EXPECT_EQ(t.bench.engine->automaticCalls()[0].recipe.redBalance, 7) << "the frame's current rendering";
        EXPECT_TRUE(t.bench.engine->automaticCalls()[0].analysis);
        EXPECT_EQ(t.recipe().temperature, c.stored);
        // The warm and cool offsets move the temperature alone; the solved tint is stored
        // unchanged.
        EXPECT_EQ(t.recipe().tint, -6);
        EXPECT_EQ(t.recipe().redBalance, 0);
        EXPECT_EQ(t.recipe().greenBalance, 0);
        EXPECT_EQ(t.recipe().blueBalance, 0);
        EXPECT_EQ(t.recipe().qsColorStartingPointID, std::string(toString(c.point)));
        EXPECT_EQ(t.recipe().qsColorStartingPointVersion, 1);
        EXPECT_EQ(t.recipe().exposure, before.exposure);
        EXPECT_EQ(t.model().undoStack().size(), 1u);
        EXPECT_EQ(t.model().whiteBalanceMessage(), c.message);
        EXPECT_FALSE(t.model().whiteBalanceMessageIsError());
        EXPECT_FALSE(t.model().activeTool()) << "no tool is involved";
        t.expectNothingRunning();
    }
}

// Each case starts Auto Warm, lets the engine reach the gate, changes something or nothing, and
// then releases it. A null error means the engine delivers its solution, so whatever stops the
// write is the change made meanwhile.
TEST_F(ColorStartingPointsTest, StaleWaitingAndFailedAnalysesWriteNothing)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::function<void(StartingPointScenario&)> meanwhile;
        std::optional<std::string> message;
    };
    // Differs from the notice As Converted posts on a waiting frame: here the measurement had
    // begun before the frame started to wait, so its finished result is dropped.
    const char* const dropped = "Change dropped: this frame is waiting for the film base";
    const Case cases[] = {
        {"edited meanwhile", nullptr, [](StartingPointScenario& t) { t.editRecipe([](Recipe& r) { r.tint = 1; }); },
         staleText},
        {"another frame", nullptr, [](StartingPointScenario& t) { t.model().setActiveJobID(t.b); }, staleText},
        {"removed", nullptr, [](StartingPointScenario& t) { t.model().removeFrames({t.a}); }, staleText},
        {"now waiting for a film base", nullptr,
         [](StartingPointScenario& t) { t.model().setFilmBaseApplyPendingIDs({t.a}); }, dropped},
        {"no neutral evidence",
         std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::noReliableAutomaticEvidence)),
         [](StartingPointScenario&) {}, "No reliable neutral area was found in this image."},
        {"an error after another frame was chosen",
         std::make_exception_ptr(brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::nonConvergent)),
         [](StartingPointScenario& t) { t.model().setActiveJobID(t.b); }, "Analyzing neutral color…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartingPointScenario t;
        test::Gate gate;
        t.bench.engine->whiteBalanceGate = &gate;
        t.bench.engine->setWhiteBalanceError(c.error);
        t.model().applyColorStartingPoint(Point::autoWarm);
        t.runUntilHeld(gate);
        c.meanwhile(t);
        // Counted after the change, so that a step the change itself may record is not blamed on
        // the measurement.
        const std::size_t steps = t.model().undoStack().size();
        gate.open();
        t.settle();
        t.bench.engine->whiteBalanceGate = nullptr;
        EXPECT_EQ(t.model().whiteBalanceMessage(), c.message);
        // Each ending in the table is flagged as an error except the last. An engine error for a
        // frame that is no longer active is not reported, so the analysing text stays and is no
        // error.
        EXPECT_EQ(t.model().whiteBalanceMessageIsError(), *c.message != "Analyzing neutral color…");
        EXPECT_EQ(t.model().undoStack().size(), steps);
        // In the removed case there is no job left, and recipe() would dereference nothing.
        if (t.model().job(t.a)) {
            EXPECT_NE(t.recipe().qsColorStartingPointID, "auto-warm");
        }
        t.expectNothingRunning();
    }
}

}  // namespace
}  // namespace quessel
