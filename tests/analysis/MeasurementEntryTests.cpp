// The engine's measurements of the positive end to end: measuring images built by the real
// render chain from synthetic negatives, the solve put back into the recipe, range samples of
// an identity positive, cancellation and the errors of the render.
#include <chrono>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/AutomaticWhiteBalanceMode.h"
#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/WhiteBalanceSolution.h"
#include "SyntheticNegatives.h"
#include "tests/engine/ChainTestSupport.h"

namespace brisane {
namespace {

using namespace std::chrono_literals;
using Change = std::function<void(NegativeConversionRecipe&)>;

constexpr int width = 240, height = 160;
const Point card{0.5, 0.5};  // the middle of the grey card

// A colour negative on an orange base: textured patches around a grey card in the middle (equal
// density above the base in every channel), which the conversion turns into a tinted grey.
Image negativeWithGreyCard()
{
    // The textured picture fills everything around the card and gives the analysis and the
    // automatic white balance more than one flat colour to work on.
    const test::LinearAt picture = test::negativePattern(width, height, test::NegativeSpec{});
    return test::imageOf(width, height, [&](int x, int y) {
        // The strict comparison gives a card of 59 × 59 pixels around (120, 80), so a patch
        // measured at its middle has 29 card pixels on every side.
        if (std::abs(x - width / 2) < 30 && std::abs(y - height / 2) < 30) {
            // The card lets through 12% of the light of the base in each channel: 0.096, 0.054 and
            // 0.03. That is a density of about 0.92 above the base in all three.
            const test::Linear base{0.8, 0.45, 0.25};
            return test::Linear{base[0] * 0.12, base[1] * 0.12, base[2] * 0.12};
        }
        return picture(x, y);
    });
}

// The whole frame selected: both ends of the gradient lie below it.
MaskLayer wholeFrameLayer()
{
    MaskComponent gradient(MaskKind::linearGradient);
    gradient.startY = 1.2;
    gradient.endY = 1.4;
    MaskLayer layer;
    layer.components.push_back(gradient);
    // The exposure gives the layer a visible effect, so a measurement that is meant to leave
    // layers out would show it if one slipped in.
    layer.exposure = 0.3;
    return layer;
}

// Holds one negative, its analysis and the engine that made it. GoogleTest builds a new fixture
// for each test, so no test sees a render queue or a result left over from another.
class Measurements : public ::testing::Test {
protected:
    // Measures through the engine, which decides from the scope which settings of the recipe take
    // part. A corrected temperature therefore does not show in the global scope; cardOnThePositive
    // is there to check that.
    WhiteBalancePatchMeasurement measureCard(const NegativeConversionRecipe& recipe,
                                             const WhiteBalanceMeasurementScope& scope)
    {
        return engine.measureWhiteBalancePatch(negative, recipe, analysis, card, scope);
    }

    // The patch of the card on the recipe's own positive.
    WhiteBalancePatchMeasurement cardOnThePositive(const NegativeConversionRecipe& recipe)
    {
        // The recipe is rendered as it stands, with its white balance and layers, and the patch is
        // read from that render.
        const RenderImage positive = engine.pipelineImage(negative, recipe, analysis, {}, 1.0, std::nullopt);
        return performWhiteBalancePatchMeasurement(engine.whiteBalanceContext(), positive, card.x, card.y);
    }

    CoreImageConversionEngine engine{true};
    Image negative = negativeWithGreyCard();
    // Members are initialised in the order they are declared, and this one uses both the engine
    // and the negative, so it has to stay last.
    std::optional<NegativeAutoAnalysis> analysis = engine.analyze(negative);
};

TEST_F(Measurements, TheGlobalScopeMeasuresWithoutTheFramesColourAdjustments)
{
    const WhiteBalanceMeasurementScope global = WhiteBalanceMeasurementScope::global();
    // The reference is an untouched recipe. Each row changes a single setting on a fresh recipe,
    // so a difference can be traced to that setting.
    const WhiteBalancePatchMeasurement plain = measureCard(NegativeConversionRecipe(), global);
    struct Row {
        const char* name;
        Change change;
        bool changes;
    };
    // Exposure is the counter-check: it has to change the measurement, which shows that the
    // comparison can notice a setting at all.
    const Row rows[] = {
        {"temperature", [](auto& r) { r.temperature = 40; }, false},
        {"tint", [](auto& r) { r.tint = -25; }, false},
        {"saturation", [](auto& r) { r.saturation = 50; }, false},
        {"tone curve", [](auto& r) { r.toneCurve.setPoints({{0, 0}, {0.5, 0.7}, {1, 1}}, ToneCurveChannel::master); },
         false},
        {"grading", [](auto& r) { r.gradeMidtonesHue = 200; r.gradeMidtonesAmount = 60; }, false},
        {"framing", [](auto& r) { r.rotationDegrees = 90; r.cropRect = CGRectCodable(0.1, 0.1, 0.5, 0.5); }, false},
        {"a layer", [](auto& r) { r.maskLayers.push_back(wholeFrameLayer()); }, false},
        {"exposure", [](auto& r) { r.exposure = 0.5; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe recipe;
        row.change(recipe);
        // The complete measurements are compared for exact equality, so a setting that is left out
        // must have no influence, not merely a small one.
        EXPECT_EQ(measureCard(recipe, global) != plain, row.changes);
    }
}

TEST_F(Measurements, TheMaskScopeMeasuresWithTheLayersToneButNotItsColour)
{
    NegativeConversionRecipe recipe;
    recipe.temperature = 20;  // the frame's colour stays in the mask scope
    const WhiteBalancePatchMeasurement plain = measureCard(recipe, WhiteBalanceMeasurementScope::mask(wholeFrameLayer()));
    // The two calls differ only in the frame's temperature, so the difference proves that it
    // reaches the mask scope, unlike the global one.
    EXPECT_NE(plain, measureCard(NegativeConversionRecipe(), WhiteBalanceMeasurementScope::mask(wholeFrameLayer())));
    using LayerChange = std::function<void(MaskLayer&)>;
    struct Row {
        const char* name;
        LayerChange change;
        bool changes;
    };
    // Of the layer's colour settings, temperature, tint, vibrance and grading are left out, but
    // saturation still takes part, as exposure does.
    const Row rows[] = {
        {"temperature", [](MaskLayer& l) { l.temperature = 40; }, false},
        {"tint", [](MaskLayer& l) { l.tint = 30; }, false},
        {"vibrance", [](MaskLayer& l) { l.vibrance = 50; }, false},
        {"grading", [](MaskLayer& l) { l.gradeGlobalHue = 100; l.gradeGlobalAmount = 50; }, false},
        {"exposure", [](MaskLayer& l) { l.exposure = 0.8; }, true},
        {"saturation", [](MaskLayer& l) { l.saturation = -50; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from the layer with exposure 0.3, the same one that the reference
        // was measured with.
        MaskLayer layer = wholeFrameLayer();
        row.change(layer);
        EXPECT_EQ(measureCard(recipe, WhiteBalanceMeasurementScope::mask(layer)) != plain, row.changes);
    }
}

TEST_F(Measurements, ASolvedWhiteBalanceMakesTheCardNeutral)
{
    // The frame's own white balance.
    NegativeConversionRecipe recipe;
    recipe.temperature = 10;
    const WhiteBalancePatchMeasurement cast = measureCard(recipe, WhiteBalanceMeasurementScope::global());
    // The card has to start out visibly tinted, or the check after the solve would pass without
    // any correction.
    ASSERT_GT(cast.neutralError, 2.0);
    // The measurement leaves out the temperature of 10, so the solver is handed the settings in
    // force beside it.
    const WhiteBalanceSolution frame = engine.solveWhiteBalance(cast, recipe.temperature, recipe.tint);
    ASSERT_EQ(frame.status, WhiteBalanceSolveStatus::converged);
    // The solution replaces the old values and is not added to them.
    recipe.temperature = frame.temperature;
    recipe.tint = frame.tint;
    // The limit is the same 2.0 that the card exceeded before, with a margin for rounding. It is
    // read from the full render, since the global scope would leave the new balance out.
    EXPECT_LE(cardOnThePositive(recipe).neutralError, 2.0 + 1e-6);

    // A layer's, over a frame whose balance is left as it was.
    NegativeConversionRecipe layered;
    layered.maskLayers.push_back(wholeFrameLayer());
    const WhiteBalancePatchMeasurement underTheLayer =
        measureCard(layered, WhiteBalanceMeasurementScope::mask(layered.maskLayers[0]));
    ASSERT_GT(underTheLayer.neutralError, 2.0);
    // A reference into the recipe's own list, so the solved values below land in the layer that is
    // rendered. Adding another layer while it is in use could leave it dangling.
    MaskLayer& layer = layered.maskLayers[0];
    const WhiteBalanceSolution local = engine.solveWhiteBalance(underTheLayer, layer.temperature, layer.tint);
    ASSERT_EQ(local.status, WhiteBalanceSolveStatus::converged);
    layer.temperature = local.temperature;
    layer.tint = local.tint;
    EXPECT_LE(cardOnThePositive(layered).neutralError, 2.0 + 1e-6);
}

TEST_F(Measurements, TheAutomaticWhiteBalanceSolvesTheFramesNeutralEvidence)
{
    for (const AutomaticWhiteBalanceMode mode : {AutomaticWhiteBalanceMode::bestNeutral, AutomaticWhiteBalanceMode::averageNeutral}) {
        SCOPED_TRACE(toString(mode));
        NegativeConversionRecipe recipe;
        recipe.temperature = 10;
        const AutomaticWhiteBalanceResult result = engine.automaticWhiteBalance(negative, recipe, analysis, mode);
        EXPECT_EQ(result.solution.status, WhiteBalanceSolveStatus::converged);
        recipe.temperature = result.solution.temperature;
        recipe.tint = result.solution.tint;
        // The solved balance is checked on a new render, at the position that the automatic
        // measurement reported as its source.
        const RenderImage positive = engine.pipelineImage(negative, recipe, analysis, {}, 1.0, std::nullopt);
        const WhiteBalancePatchMeasurement evidence = performWhiteBalancePatchMeasurement(
            engine.whiteBalanceContext(), positive, result.measurement.sourceX, result.measurement.sourceY);
        // The reported spot itself has to become neutral only in this mode. For the average,
        // convergence is all that is asked.
        if (mode == AutomaticWhiteBalanceMode::bestNeutral) {
            EXPECT_LE(evidence.neutralError, 2.0 + 1e-6);
        }
    }
}

TEST_F(Measurements, RangeSamplesReadThePositiveWithoutFramingOrLayers)
{
    // An identity positive: the source itself, green on the left, blue on the right.
    const std::array<float, 3> green{0.1f, 0.3f, 0.05f}, blue{0.05f, 0.1f, 0.3f};
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            pixels.push_back(x < 100 ? green : blue);
    // The pixels were added row by row, with the change from green to blue at column 100.
    const Image source = test::bitmapOf(200, 100, pixels);
    NegativeConversionRecipe recipe;
    // The identity stage needs no analysis, which is why nullopt is enough in the two calls below,
    // and the expected numbers follow directly from the source colours.
    recipe.conversionStage = ConversionStage::identity;
    recipe.rotationDegrees = 180;
    // Whichever way the frame is turned, this crop keeps just one of the two colours. If framing
    // were applied, the region below could not find both.
    recipe.cropRect = CGRectCodable(0.6, 0, 0.4, 1);
    recipe.maskLayers.push_back(wholeFrameLayer());

    // A quarter of the width is column 50, in the middle of the green half and well away from the
    // blue.
    const RangeMaskPatchMeasurement patch = engine.measureRangeMaskPatch(source, recipe, std::nullopt, Point{0.25, 0.5});
    const auto lab = labFromLinearRGB(green[0], green[1], green[2]);
    EXPECT_NEAR(patch.sample.lightness, lab[0], 1e-4);
    EXPECT_NEAR(patch.sample.a, lab[1], 1e-4);
    EXPECT_EQ(patch.suggestedColorTolerance, 4);

    // The region covers columns 80 to 140, 20 of them green and 40 blue, so each colour gives one
    // sample.
    const RangeMaskRegionMeasurement region =
        engine.measureRangeMaskRegion(source, recipe, std::nullopt, Rect{0.4, 0.2, 0.3, 0.5});
    ASSERT_EQ(region.colorSamples.size(), 2u);
    // The weights are those of linear sRGB luminance. They give 0.10381 for the blue as the lower
    // end and 0.23943 for the green as the upper.
    EXPECT_NEAR(region.luminanceLower, 0.05 * 0.2126 + 0.1 * 0.7152 + 0.3 * 0.0722, 1e-6);  // the blue
    EXPECT_NEAR(region.luminanceUpper, 0.1 * 0.2126 + 0.3 * 0.7152 + 0.05 * 0.0722, 1e-6);  // the green
}

TEST_F(Measurements, CancellationBeforeTheRenderAndErrorsOfTheRenderPassThrough)
{
    // The token is cancelled before any call is made, so the outcome does not depend on how fast a
    // render runs.
    CancellationToken cancelled;
    cancelled.cancel();
    NegativeConversionRecipe recipe;
    const auto global = WhiteBalanceMeasurementScope::global();
    const auto mask = WhiteBalanceMeasurementScope::mask(wholeFrameLayer());
    EXPECT_THROW(engine.measureWhiteBalancePatch(negative, recipe, analysis, card, global, cancelled), CancellationError);
    EXPECT_THROW(engine.measureWhiteBalancePatch(negative, recipe, analysis, card, mask, cancelled), CancellationError);
    EXPECT_THROW(engine.automaticWhiteBalance(negative, recipe, analysis, AutomaticWhiteBalanceMode::bestNeutral, cancelled),
                 CancellationError);
    EXPECT_THROW(engine.measureRangeMaskPatch(negative, recipe, analysis, card, cancelled), CancellationError);
    EXPECT_THROW(engine.measureRangeMaskRegion(negative, recipe, analysis, Rect{0, 0, 1, 1}, cancelled),
                 CancellationError);

    // An automatic film type needs the analysis: the render's own error comes through.
    auto filmTypeRequired = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const EngineError& error) {
            // Another case of the same error gives false, as does a call that returns normally.
            // Exceptions of other types pass through and fail the test.
            return error.errorCase() == EngineError::Case::filmTypeAnalysisRequired;
        }
        return false;
    };
    // The recipe keeps its default stage and film type here. The identity recipe in the test above
    // gets by without an analysis.
    EXPECT_TRUE(filmTypeRequired([&] { engine.measureWhiteBalancePatch(negative, recipe, std::nullopt, card, global); }));
    EXPECT_TRUE(filmTypeRequired([&] { engine.measureWhiteBalancePatch(negative, recipe, std::nullopt, card, mask); }));
    EXPECT_TRUE(filmTypeRequired(
        [&] { engine.automaticWhiteBalance(negative, recipe, std::nullopt, AutomaticWhiteBalanceMode::averageNeutral); }));
    EXPECT_TRUE(filmTypeRequired([&] { engine.measureRangeMaskPatch(negative, recipe, std::nullopt, card); }));
    EXPECT_TRUE(
        filmTypeRequired([&] { engine.measureRangeMaskRegion(negative, recipe, std::nullopt, Rect{0, 0, 1, 1}); }));
}

TEST_F(Measurements, AMeasurementWaitsForTheRenderQueue)
{
    // The promise holds the render queue shut: the task queued below waits for it, and whatever is
    // queued afterwards waits behind that task.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    engine.renderQueue().async([gate] { gate.wait(); });
    // The launch policy forces a thread of its own. A deferred call would not start until get, and
    // wait_for would then report deferred instead of timeout.
    auto measured = std::async(std::launch::async, [&] {
        return engine.measureWhiteBalancePatch(negative, NegativeConversionRecipe(), analysis, card,
                                               WhiteBalanceMeasurementScope::global());
    });
    // This must not become an assertion that leaves the test: the destructor of measured would
    // wait for the measurement while the gate is still closed, and the test would hang.
    EXPECT_EQ(measured.wait_for(50ms), std::future_status::timeout);
    // The gate has to open before get, which otherwise would wait for ever.
    release.set_value();
    EXPECT_GT(measured.get().validPixelCount, 0);
}

}  // namespace
}  // namespace brisane
