// Tone starting points: the presets' raw values and titles, the starting point a recipe shows,
// a preset applied to a recipe (its values, the four-region base curve, everything else kept),
// and the active frame's preset as one undo step of its own, on the virtual clock.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::NegativeConversionRecipe;
using brisane::ToneCurveChannel;
using brisane::ToneCurvePoint;
using brisane::Uuid;
using M = WorkspaceModel;
using P = QSToneStartingPoint;

// Checks tone presets at two levels. The first tests call free functions on plain recipes: names
// to values and back, the starting point a recipe shows, the recipe a preset yields, and the
// comparison of tone blocks. The fixture tests then apply a preset to the active frame through the
// model and watch the undo and redo stacks, renders and announced changes. There the free function
// supplies the expected recipe, so the preset table underpins both levels. The fixture lets its
// first conversion finish before a test counts anything.
TEST(ToneStartingPoints, RawValuesTitlesAndThePresetsOffered)
{
    struct Case {
        P point;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {
        {P::standard, "standard", "Standard"},
        {P::linear, "linear", "Linear"},
        {P::linearPrintGamma, "linear-print-gamma", "Linear + Print Gamma"},
        {P::deep, "deep", "Deep"},
        {P::flat, "flat", "Flat"},
        {P::highlightSoft, "highlight-soft", "Highlight Soft"},
        {P::highlightHard, "highlight-hard", "Highlight Hard"},
        {P::shadowSoft, "shadow-soft", "Shadow Soft"},
        {P::shadowHard, "shadow-hard", "Shadow Hard"},
        {P::custom, "custom", "Custom"},
    };
    // Goes both ways for each row, since the raw value is what a recipe stores as its identifier
    // and must lead back to the same point.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.raw);
        EXPECT_EQ(toString(test.point), test.raw);
        EXPECT_EQ(title(test.point), test.title);
        EXPECT_EQ(brisane::fromString<P>(test.raw), test.point);
    }
    // Matching is exact: a capital, underscores for hyphens or a trailing space give no value.
    for (const char* unknown : {"", "Standard", "linear_print_gamma", "deep "})
        EXPECT_EQ(brisane::fromString<P>(unknown), std::nullopt) << unknown;
    // Nine of the ten values are offered. Custom is left out because it has no values of its own
    // to apply.
    EXPECT_EQ(toneStartingPointPresetCases.size(), 9u);
    EXPECT_EQ(toneStartingPointPresetCases.front(), P::standard);
    EXPECT_EQ(toneStartingPointPresetCases.back(), P::shadowHard);
    EXPECT_EQ(std::ranges::count(toneStartingPointPresetCases, P::custom), 0);
}

TEST(ToneStartingPoints, TheStartingPointARecipeShows)
{
    struct Case {
        const char* what;
        std::function<void(NegativeConversionRecipe&)> arrange;
        P shown;
    };
    // A stored identifier decides alone. Without one the values do: an untouched recipe shows
    // Standard, a changed one Custom. A point lying on the diagonal, such as 0.5 to 0.5, does not
    // count as a change here.
    const Case cases[] = {
        {"a new recipe", [](NegativeConversionRecipe&) {}, P::standard},
        {"contrast 1 by hand, never a starting point", [](NegativeConversionRecipe& r) { r.contrast = 1; }, P::custom},
        {"a point on the master curve", [](NegativeConversionRecipe& r) {
             (void)r.toneCurve.addPoint(0.5, 0.55, ToneCurveChannel::master);
         }, P::custom},
        {"an identity point on the curve", [](NegativeConversionRecipe& r) {
             (void)r.toneCurve.addPoint(0.5, 0.5, ToneCurveChannel::red);
         }, P::standard},
        {"a stored identifier", [](NegativeConversionRecipe& r) { r.qsToneStartingPointID = "shadow-soft"; },
         P::shadowSoft},
        {"a stored identifier wins over the values", [](NegativeConversionRecipe& r) {
             r.qsToneStartingPointID = "flat";
             // Neither the odd version nor the default values, which are not those of Flat, alter
             // what is shown.
             r.qsToneStartingPointVersion = 7;
         }, P::flat},
        {"an identifier written by a newer version", [](NegativeConversionRecipe& r) {
             // An identifier that names no known preset shows as Custom, not as Standard, although
             // the values are all defaults.
             r.qsToneStartingPointID = "film-look-2";
         }, P::custom},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Made anew for each row, so one arrangement cannot leak into the next.
        NegativeConversionRecipe recipe;
        test.arrange(recipe);
        EXPECT_EQ(currentToneStartingPoint(recipe), test.shown);
    }
}

TEST(ToneStartingPoints, APresetReplacesTheWholeToneBlockAndNothingElse)
{
    // Holds values on both sides of the line: exposure, shadows and the two curve points must be
    // replaced, while temperature, saturation and the mask layer must survive.
    NegativeConversionRecipe handMade;
    handMade.shadows = 50;
    handMade.exposure = 0.4;
    handMade.temperature = 12;
    handMade.saturation = -5;
    handMade.maskLayers.emplace_back();
    (void)handMade.toneCurve.addPoint(0.3, 0.4, ToneCurveChannel::master);
    (void)handMade.toneCurve.addPoint(0.6, 0.5, ToneCurveChannel::blue);
    handMade.qsToneStartingPointID = "custom";

    struct Case {
        P point;
        // The rows below fill these fields by position, so the order here must not change alone.
        // Deep reads: exposure -0.1, black point 0.018, white point 0.99, midpoint 0.93, shadows
        // -12, darks -22, lights 8, highlights 4, contrast 24, then parametric 0, -10 and 0.
        double exposure, blackPoint, whitePoint, midpoint, shadows, darks, lights, highlights, contrast;
        double parametricShadows, parametricDarks, parametricHighlights;
        std::vector<ToneCurvePoint> master;
    };
    const Case cases[] = {
        {P::standard, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {P::linear, 0, -0.015, 1.025, 0.88, 0, 0, 0, 0, -6, 0, 0, 0,
         {{0, 0}, {0.2, 0.1}, {0.4, 0.27}, {0.6, 0.49}, {0.8, 0.74}, {1, 1}}},
        {P::linearPrintGamma, 0, -0.01, 1.015, 1.04, 8, 0, 0, -8, 0, 0, 0, 0,
         {{0, 0}, {0.2, 0.16}, {0.4, 0.36}, {0.6, 0.59}, {0.8, 0.81}, {1, 1}}},
        {P::deep, -0.1, 0.018, 0.99, 0.93, -12, -22, 8, 4, 24, 0, -10, 0, {}},
        {P::flat, 0.08, -0.035, 1.04, 1.08, 24, 14, -10, -20, -24, 10, 0, -8, {}},
        {P::highlightSoft, 0, 0, 1, 1, 0, 0, -8, -34, 0, 0, 0, -22, {{0, 0}, {0.72, 0.72}, {0.86, 0.8}, {1, 1}}},
        {P::highlightHard, 0, 0, 1, 1, 0, 0, 10, 34, 0, 0, 0, 22, {{0, 0}, {0.72, 0.72}, {0.86, 0.92}, {1, 1}}},
        {P::shadowSoft, 0, 0, 1, 1, 34, 8, 0, 0, 0, 22, 0, 0, {{0, 0}, {0.14, 0.22}, {0.3, 0.34}, {1, 1}}},
        {P::shadowHard, 0, 0, 1, 1, -34, -10, 0, 0, 0, -22, 0, 0, {{0, 0}, {0.14, 0.07}, {0.3, 0.26}, {1, 1}}},
    };
    // Stops the test when a preset is added without a row, which the loop alone would not notice.
    ASSERT_EQ(std::size(cases), toneStartingPointPresetCases.size()) << "one row per preset";
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(toString(test.point)));
        // Starts from the handmade recipe each time, not from the previous row's result, so every
        // preset has to clear the same leftovers.
        const NegativeConversionRecipe applied = recipeApplyingToneStartingPoint(handMade, test.point);
        // Preset values replace the old ones and are not added to them: exposure 0.4 under Deep
        // becomes -0.1, not 0.3.
        EXPECT_EQ(applied.exposure, test.exposure);
        EXPECT_EQ(applied.blackPoint, test.blackPoint);
        EXPECT_EQ(applied.whitePoint, test.whitePoint);
        EXPECT_EQ(applied.midpoint, test.midpoint);
        EXPECT_EQ(applied.shadows, test.shadows);
        EXPECT_EQ(applied.darks, test.darks);
        EXPECT_EQ(applied.lights, test.lights);
        EXPECT_EQ(applied.highlights, test.highlights);
        EXPECT_EQ(applied.contrast, test.contrast);
        const brisane::ToneCurveSettings& curve = applied.toneCurve;
        EXPECT_EQ(curve.parametricModel, brisane::ToneCurveParametricModel::fourRegion);
        EXPECT_EQ(curve.parametricShadows, test.parametricShadows);
        EXPECT_EQ(curve.parametricDarks, test.parametricDarks);
        // Midtones and lights have no column in the table because they are zero for every preset.
        EXPECT_EQ(curve.parametricMidtones, 0);
        EXPECT_EQ(curve.parametricLights, 0);
        EXPECT_EQ(curve.parametricHighlights, test.parametricHighlights);
        // The four boundaries are the same for all presets, including those that leave the
        // parametric values at zero.
        EXPECT_EQ((std::vector<double>{curve.shadowBoundary, curve.midpointBoundary, curve.lightBoundary,
                                       curve.highlightBoundary}),
                  (std::vector<double>{0.25, 0.5, 0.6, 0.75}));
        // An empty list is an expected result too: Standard, Deep and Flat store no master points,
        // so the handmade point at 0.3 has to go.
        EXPECT_EQ(curve.storedPoints(ToneCurveChannel::master), test.master);
        // The handmade blue point is what gives this check something to catch.
        for (ToneCurveChannel channel : {ToneCurveChannel::red, ToneCurveChannel::green, ToneCurveChannel::blue,
                                         ToneCurveChannel::luminance})
            EXPECT_TRUE(curve.storedPoints(channel).empty());
        EXPECT_EQ(applied.qsToneStartingPointID, std::string(toString(test.point)));
        // The version is written along with the identifier, although the handmade recipe had an
        // identifier and no version.
        EXPECT_EQ(applied.qsToneStartingPointVersion, 1);
        EXPECT_EQ(currentToneStartingPoint(applied), test.point);

        // Everything outside the tone block is the recipe's own.
        NegativeConversionRecipe rest = applied;
        // Puts the handmade tone block back field by field and then compares whole recipes. Any
        // other field the preset touched is left standing and fails the comparison. A field that
        // joins the tone block must be added to this list as well.
        rest.exposure = handMade.exposure;
        rest.shadows = handMade.shadows;
        rest.blackPoint = handMade.blackPoint;
        rest.whitePoint = handMade.whitePoint;
        rest.midpoint = handMade.midpoint;
        rest.darks = handMade.darks;
        rest.lights = handMade.lights;
        rest.highlights = handMade.highlights;
        rest.contrast = handMade.contrast;
        rest.toneCurve = handMade.toneCurve;
        rest.qsToneStartingPointID = handMade.qsToneStartingPointID;
        rest.qsToneStartingPointVersion = handMade.qsToneStartingPointVersion;
        EXPECT_EQ(rest, handMade);

        // Applying a preset twice has to give an equal recipe; the model's test of a preset
        // already in place relies on that.
        EXPECT_EQ(recipeApplyingToneStartingPoint(applied, test.point), applied) << "applying it again changes nothing";
    }

    // Custom returns the recipe as it was, its identifier included.
    EXPECT_EQ(recipeApplyingToneStartingPoint(handMade, P::custom), handMade);
    // A new recipe at its defaults still changes under Standard: the base curve has four regions.
    const NegativeConversionRecipe fresh;
    // The recipe shows Standard before and after, yet the two are not equal, so a comparison of
    // the shown point would miss the change.
    EXPECT_NE(recipeApplyingToneStartingPoint(fresh, P::standard), fresh);
}

TEST(ToneStartingPoints, TheToneBlockComparison)
{
    NegativeConversionRecipe base;
    struct Case {
        const char* what;
        std::function<void(NegativeConversionRecipe&)> change;
        bool same;
    };
    const Case cases[] = {
        {"the starting point's identifier and version", [](NegativeConversionRecipe& r) {
             // Identifier and version are labels on the tone block, not part of it, so recipes
             // that differ only there compare as the same.
             r.qsToneStartingPointID = "deep";
             r.qsToneStartingPointVersion = 1;
         }, true},
        {"a colour value", [](NegativeConversionRecipe& r) { r.tint = 3; }, true},
        {"midpoint", [](NegativeConversionRecipe& r) { r.midpoint = 1.01; }, false},
        {"the curve's boundaries only (both curves the identity)", [](NegativeConversionRecipe& r) {
             // Takes just the curve from Standard. It draws the same straight line as the default,
             // but the comparison looks at the stored settings and not at the resulting shape.
             r.toneCurve = recipeApplyingToneStartingPoint(r, QSToneStartingPoint::standard).toneCurve;
         }, false},
        {"a point of the luminance curve", [](NegativeConversionRecipe& r) {
             (void)r.toneCurve.addPoint(0.5, 0.5, ToneCurveChannel::luminance);
         }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each row changes a copy, so the base stays at its defaults for the comparison.
        NegativeConversionRecipe changed = base;
        test.change(changed);
        EXPECT_EQ(sameToneCurve(base, changed), test.same);
    }
}

// The active frame's preset, over the fakes.
class ActiveFrameToneStartingPointTest : public ::testing::Test {
protected:
    // Hands over to prepare() so that a table test can build the whole bench again for each row.
    void SetUp() override { prepare(); }

    void prepare()
    {
        benchHolder = std::make_unique<test::ModelTestBench>();
        benchHolder->makeModel();
        // A readable scan, converted before the test acts: a frame whose decode failed would
        // show that failure, whenever its worker got to it.
        benchHolder->imageLoader->setImage(
            "/scans/a.tif", brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(90, 120, 150)),
                                               brisane::ColorSpace::sRGB()));
        frame = benchHolder->addFrame("/scans/a.tif");
        // Written straight into the job list, so the values are the starting state and leave no
        // undo step behind.
        model().modifyJobs([&](M::FrameList& jobs) {
            jobs[0].recipe.exposure = 0.3;
            jobs[0].recipe.temperature = 8;
        });
        model().selectFrames({frame});
        // Runs the virtual clock until decoding and the first render are done. Work left over from
        // here would otherwise be counted against the action under test. Saving is exempt from the
        // wait.
        ASSERT_TRUE(benchHolder->scheduler.runUntil(
            [&] { return benchHolder->unfinishedTasksBesidesSaving() == 0 && !model().renderInFlight(); }));
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return benchHolder->model(); }
    // Looks the frame up by identifier, not as the active one, so it also works in the row that
    // deselects everything.
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }

    std::unique_ptr<test::ModelTestBench> benchHolder;
    Uuid frame;
};

TEST_F(ActiveFrameToneStartingPointTest, APresetIsOneStepOfItsOwnRightAfterASliderEdit)
{
    const NegativeConversionRecipe before = recipe();
    NegativeConversionRecipe slid = recipe();
    slid.contrast = 15;
    // This slider edit is the first undo step and records an edit date, which the preset must not
    // be joined to.
    ASSERT_TRUE(model().updateActiveRecipe(slid, true));
    const NegativeConversionRecipe afterSlider = recipe();
    benchHolder->scheduler.advance(300ms);  // well inside the pause that joins slider edits
    // Both recorders start after the slider edit, so the counts of one below belong to the preset
    // alone.
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder changes(model());

    model().applyToneStartingPoint(QSToneStartingPoint::highlightHard);

    // The preset has to build on the recipe as the slider left it. Highlight Hard sets contrast to
    // 0, so the slider's 15 is gone here and returns with the first undo.
    EXPECT_EQ(recipe(), recipeApplyingToneStartingPoint(afterSlider, QSToneStartingPoint::highlightHard));
    EXPECT_EQ(recipe().temperature, 8) << "the colour block stays";
    // One step for the slider and one for the preset; had they been joined there would be 1.
    EXPECT_EQ(model().undoStack().size(), 2u);
    EXPECT_FALSE(model().lastRecipeEditDate()) << "the next slider edit opens its own step";
    EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>())
        << model().job(frame)->previewState.displayName();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1);
    EXPECT_EQ(changes.count(WorkspaceProperty::analyses), 0) << "nothing is invalidated";
    EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNotice), 0) << "no message";

    // The steps come off in reverse: first the preset, back to contrast 15, then the slider, back
    // to the recipe before both.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe(), afterSlider);
    model().undoOrRedo(false);
    EXPECT_EQ(recipe(), before);
}

TEST_F(ActiveFrameToneStartingPointTest, WhatDoesNothing)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&, const Uuid&)> arrange;
        QSToneStartingPoint point;
        bool notice;
    };
    const Case cases[] = {
        {"custom", [](WorkspaceModel&, const Uuid&) {}, QSToneStartingPoint::custom, false},
        {"the preset already in place", [](WorkspaceModel& m, const Uuid&) {
             // Puts the preset in place directly, without a step, so that the stacks keep the
             // counts set up before it.
             m.modifyJobs([](M::FrameList& jobs) {
                 jobs[0].recipe = recipeApplyingToneStartingPoint(jobs[0].recipe, QSToneStartingPoint::deep);
             });
         }, QSToneStartingPoint::deep, false},
        {"no active frame", [](WorkspaceModel& m, const Uuid&) { m.selectFrames({}); }, QSToneStartingPoint::flat,
         false},
        {"the frame waits for a film base", [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); },
         QSToneStartingPoint::flat, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new bench for each row, because the arrangements change the selection, the recipe or
        // the pending frames.
        prepare();
        // Commits a step without changing the recipe; the undo then moves it over, so the row
        // starts with nothing to undo and one step to redo.
        model().commitEdit({frame});
        model().undoOrRedo(false);  // a step waits in the redo stack
        test.arrange(model(), frame);
        // Copied after the arrangement, since one row changes the recipe there itself.
        const NegativeConversionRecipe before = recipe();
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().applyToneStartingPoint(test.point);

        EXPECT_EQ(recipe(), before);
        EXPECT_TRUE(model().undoStack().empty());
        // A preset that does nothing must not cost the user the redo history.
        EXPECT_EQ(model().redoStack().size(), 1u);
        EXPECT_EQ(renders.count(), 0);
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0);
        // Only the wait for a film base is announced; the other rows end without a notice.
        EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNotice) > 0, test.notice);
    }
}

}  // namespace
}  // namespace quessel
