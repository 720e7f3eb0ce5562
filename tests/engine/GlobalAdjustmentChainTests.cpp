// The frame-wide adjustments in the render chain: each step turns on exactly when its recipe
// fields leave their neutral values, black-and-white film skips temperature and tint and the
// channel balance, and through the real engine the preview and the export show exactly the
// steps that run.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/GlobalAdjustmentStages.h"
#include "Brisane/io/CancellationError.h"
#include "tests/engine/ChainTestSupport.h"

namespace brisane {
namespace {

using test::analysisWith;
using test::points;

using Mutation = std::function<void(NegativeConversionRecipe&)>;

// Lifts 0.4 to 0.55 in the given channel and keeps both ends in place, so the curve is clearly not
// neutral and the other channels stay as they were.
ToneCurveSettings curveWith(ToneCurveChannel channel)
{
    ToneCurveSettings settings;
    settings.setPoints({{0, 0}, {0.4, 0.55}, {1, 1}}, channel);
    return settings;
}

// One change to a neutral recipe, with the answer expected for each kind of film. Where the two
// answers differ, the step is one that black-and-white film skips.
struct StepRow {
    const char* name;
    // Applied to a fresh recipe for each row, so no setting carries over into the next.
    Mutation mutate;
    bool colourRuns;
    bool blackAndWhiteRuns;
};

// The steps' conditions: which changes put a stage into the graph, on colour and on
// black-and-white film.
std::vector<StepRow> stepRows()
{
    return {
        {"calibration hue", [](auto& r) { r.calibRedHue = 10; }, true, true},
        {"calibration shadow tint", [](auto& r) { r.calibShadowTint = -20; }, true, true},
        {"black point", [](auto& r) { r.blackPoint = 0.01; }, true, true},
        {"white point", [](auto& r) { r.whitePoint = 0.99; }, true, true},
        {"midpoint", [](auto& r) { r.midpoint = 1.1; }, true, true},
        {"midpoint 0 is left out", [](auto& r) { r.midpoint = 0; }, false, false},
        {"exposure", [](auto& r) { r.exposure = 0.1; }, true, true},
        {"vibrance", [](auto& r) { r.vibrance = 10; }, true, true},
        {"contrast", [](auto& r) { r.contrast = 5; }, true, true},
        {"saturation", [](auto& r) { r.saturation = -5; }, true, true},
        {"temperature", [](auto& r) { r.temperature = 5; }, true, false},
        {"tint", [](auto& r) { r.tint = -3; }, true, false},
        {"red balance", [](auto& r) { r.redBalance = 2; }, true, false},
        {"green balance", [](auto& r) { r.greenBalance = 2; }, true, false},
        {"blue balance", [](auto& r) { r.blueBalance = -2; }, true, false},
        {"monochrome", [](auto& r) { r.monochrome = true; }, true, true},
        {"mixer weights without monochrome", [](auto& r) { r.monoRed = 50; }, false, false},
        {"tone curve, luminance", [](auto& r) { r.toneCurve = curveWith(ToneCurveChannel::luminance); }, true, true},
        {"tone curve, master", [](auto& r) { r.toneCurve = curveWith(ToneCurveChannel::master); }, true, true},
        {"tone curve, parametric", [](auto& r) { r.toneCurve.parametricLights = 20; }, true, true},
        {"texture without a presence version", [](auto& r) { r.texture = 50; }, false, false},
        {"texture with presence-v1",
         [](auto& r) {
             // Texture takes effect only together with this version; the row before sets the same
             // amount without it and expects no stage.
             r.texture = 50;
             r.presenceAlgorithmVersion = "presence-v1";
         },
         true, true},
        {"clarity with presence-v1",
         [](auto& r) {
             r.clarity = -30;
             r.presenceAlgorithmVersion = "presence-v1";
         },
         true, true},
        {"presence version alone", [](auto& r) { r.presenceAlgorithmVersion = "presence-v1"; }, false, false},
        {"dehaze with dehaze-v2",
         [](auto& r) {
             // Dehaze is likewise tied to a version, but two are accepted: this row and the next
             // cover v2 with a positive amount and v1 with a negative one.
             r.dehaze = 30;
             r.dehazeAlgorithmVersion = "dehaze-v2";
         },
         true, true},
        {"dehaze with dehaze-v1",
         [](auto& r) {
             r.dehaze = -30;
             r.dehazeAlgorithmVersion = "dehaze-v1";
         },
         true, true},
        {"dehaze without a version", [](auto& r) { r.dehaze = 30; }, false, false},
        {"grading amount", [](auto& r) { r.gradeGlobalAmount = 20; }, true, true},
        {"grading hue, blending and balance alone",
         [](auto& r) {
             // Hue, blending and balance only shape a tint whose strength comes from the amounts.
             // With every amount at its neutral value there is nothing to shape, so no stage may
             // appear.
             r.gradeShadowsHue = 120;
             r.gradeBlending = 80;
             r.gradeBalance = 30;
         },
         false, false},
        {"unsharp amount", [](auto& r) { r.unsharpAmount = 30; }, true, true},
        {"unsharp radius alone", [](auto& r) { r.unsharpRadius = 3; }, false, false},
        {"steps outside 5 to 18",
         [](auto& r) {
             // These fields are far from neutral, yet applyGlobalAdjustments must leave them alone
             // and return its input.
             r.shadows = 30;
             r.rotationDegrees = 90;
             r.cropRect = CGRectCodable(0.1, 0.1, 0.5, 0.5);
         },
         false, false},
    };
}

TEST(GlobalAdjustments, EachStepEntersTheGraphExactlyUnderItsCondition)
{
    CoreImageConversionEngine engine(true);
    const RenderImage input = test::patternImage(12, 9);
    // A neutral recipe must give back the input image itself. That makes isSameImage a test for
    // "no stage was added", which the rows below rely on.
    EXPECT_TRUE(applyGlobalAdjustments(engine, input, NegativeConversionRecipe(), {}, CancellationToken())
                    .isSameImage(input));
    for (const StepRow& row : stepRows()) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe recipe;
        row.mutate(recipe);
        // The graph is built but no pixels are compared here, so a stage counts as soon as it is
        // added, even if it would hardly change this picture. The value 1.0 is a valid detail
        // scale, which the presence rows need.
        const RenderImage colour = applyGlobalAdjustments(
            engine, input, recipe, GlobalAdjustmentContext{FilmType::colorNegative, 1.0, std::nullopt, {}, {}}, CancellationToken());
        const RenderImage blackAndWhite = applyGlobalAdjustments(
            engine, input, recipe, GlobalAdjustmentContext{FilmType::blackAndWhite, 1.0, std::nullopt, {}, {}}, CancellationToken());
        // Equality checks both directions: a missing stage fails, and so does one added under a
        // neutral or incomplete setting.
        EXPECT_EQ(!colour.isSameImage(input), row.colourRuns);
        EXPECT_EQ(!blackAndWhite.isSameImage(input), row.blackAndWhiteRuns);
    }
}

TEST(GlobalAdjustments, PresenceNeedsAPositiveFiniteDetailScale)
{
    CoreImageConversionEngine engine(true);
    const RenderImage input = test::patternImage(12, 9);
    NegativeConversionRecipe recipe;
    // Amounts and version are all valid here, so the scale alone can keep the stage out.
    recipe.texture = 40;
    recipe.clarity = 40;
    recipe.presenceAlgorithmVersion = "presence-v1";
    // Each value defeats a different shortcut: a test for non-zero lets −1 through, scale <= 0
    // does not catch NaN, and scale > 0 accepts infinity. Only a check for both positive and
    // finite turns away all four.
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        EXPECT_TRUE(applyGlobalAdjustments(engine, input, recipe,
                                           GlobalAdjustmentContext{FilmType::colorNegative, scale, std::nullopt, {}, {}},
                                           CancellationToken())
                        .isSameImage(input));
    }
}

TEST(GlobalAdjustments, CancellationIsCheckedAfterTheBalance)
{
    CoreImageConversionEngine engine(true);
    CancellationToken token;
    // Cancelled before the call, and the recipe is neutral, so the check has to happen even when
    // no step has work to do.
    token.cancel();
    EXPECT_THROW(applyGlobalAdjustments(engine, test::patternImage(4, 4), NegativeConversionRecipe(), {}, token),
                 CancellationError);
}

// --- through the real engine ---------------------------------------------------------------------

// A 24 × 16 colour negative with an orange base and a ramp of densities and colours.
Image negative()
{
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // Density climbs from 0.1 in the left column to 1.2 in the right one, a step of about
            // 0.048 per pixel.
            const double density = 0.1 + 1.1 * x / 23.0;
            // Varies by row and is added to red but taken from blue, so rows differ in colour as
            // well as in brightness. Without it, steps that act on colour would have little to
            // move.
            const double shift = 0.25 * std::sin(y * 0.7);
            // Each channel is its base value times 10 to the minus density. At x = 0, y = 0 that
            // gives about 0.636, 0.388 and 0.190; at x = 23 in the same row about 0.050, 0.024 and
            // 0.009.
            pixels.push_back({float(0.8 * std::pow(10.0, -(density + shift))), float(0.5 * std::pow(10.0, -density * 1.1)),
                              float(0.25 * std::pow(10.0, -(density - shift) * 1.2))});
        }
    return test::bitmapOf(24, 16, pixels, ColorSpace::linearDisplayP3());
}

// The points are set by hand to match the frame built by negative(), so these tests do not depend
// on what the analyser would find.
NegativeAutoAnalysis analysis(QSFilmTypeClassification classification)
{
    NegativeAutoAnalysis a = analysisWith(classification, points(0.03, 0.55));
    // The base values 0.8, 0.5 and 0.25 are the factors used in negative(). Red's other point lies
    // 1.3 below its base in log10, or about 0.040, while the densest red pixels reach about 1.45
    // and so go past it.
    a.red = points(0.8 * std::pow(10.0, -1.3), 0.8);
    a.green = points(0.5 * std::pow(10.0, -1.4), 0.5);
    a.blue = points(0.25 * std::pow(10.0, -1.6), 0.25);
    return a;
}

// Exact comparison of two rendered bitmaps: one differing code anywhere makes them different, with
// no tolerance.
bool sameChainPixels(const Image& a, const Image& b)
{
    const cv::Mat& x = imagePixels(a);
    const cv::Mat& y = imagePixels(b);
    // Must come before the loop, which uses the sizes of x for both bitmaps. A different size or
    // pixel type counts as a difference.
    if (x.size() != y.size() || x.type() != y.type())
        return false;
    // Goes row by row because a cv::Mat may have padding between rows, and those bytes are not
    // part of the picture.
    for (int r = 0; r < x.rows; ++r)
        if (std::memcmp(x.ptr(r), y.ptr(r), x.elemSize() * std::size_t(x.cols)) != 0)
            return false;
    return true;
}

// Visible changes through the preview and the export: strong values, so every running step
// moves some 8-bit code.
TEST(GlobalAdjustmentsThroughTheEngine, PreviewAndExportShowExactlyTheRunningSteps)
{
    CoreImageConversionEngine engine(true);
    const Image source = negative();
    struct Row {
        const char* name;
        Mutation mutate;
        // Whether the finished pixels differ from the neutral render. This asks more than the
        // graph test above, where adding a stage was enough.
        bool colourChanges;
        // Not checked where a step only moves colour, which a grey frame has not (whether it
        // runs there is the graph's business, checked above).
        std::optional<bool> blackAndWhiteChanges;
    };
    const Row rows[] = {
        {"levels", [](auto& r) { r.blackPoint = 0.1; r.whitePoint = 0.9; }, true, true},
        {"midpoint", [](auto& r) { r.midpoint = 1.6; }, true, true},
        {"exposure", [](auto& r) { r.exposure = 0.7; }, true, true},
        {"vibrance", [](auto& r) { r.vibrance = 80; }, true, std::nullopt},
        {"saturation", [](auto& r) { r.saturation = -80; }, true, std::nullopt},
        {"contrast", [](auto& r) { r.contrast = 60; }, true, true},
        {"temperature and tint", [](auto& r) { r.temperature = 40; r.tint = 30; }, true, false},
        {"channel balance", [](auto& r) { r.redBalance = 60; r.blueBalance = -60; }, true, false},
        {"monochrome mixer", [](auto& r) { r.monochrome = true; r.monoRed = 100; }, true, std::nullopt},
        {"tone curve", [](auto& r) { r.toneCurve = curveWith(ToneCurveChannel::luminance); }, true, true},
        {"texture without a version", [](auto& r) { r.texture = 100; }, false, false},
        {"texture and clarity",
         [](auto& r) {
             // Presence needs its version here too; the row for texture without a version uses the
             // same strength of 100 and must leave both outputs unchanged.
             r.texture = 100;
             r.clarity = 100;
             r.presenceAlgorithmVersion = "presence-v1";
         },
         true, true},
        {"grading", [](auto& r) { r.gradeMidtonesHue = 200; r.gradeMidtonesAmount = 80; }, true, true},
        {"unsharp", [](auto& r) { r.unsharpAmount = 100; r.unsharpRadius = 2; }, true, true},
        {"unsharp radius alone", [](auto& r) { r.unsharpRadius = 4; }, false, false},
    };
    for (const auto classification : {QSFilmTypeClassification::colorNegative, QSFilmTypeClassification::blackAndWhite}) {
        const bool colour = classification == QSFilmTypeClassification::colorNegative;
        const NegativeAutoAnalysis a = analysis(classification);
        // The neutral renders are made once for each film type and serve as the reference for
        // every row. Preview and export each need their own, since a row compares only like with
        // like.
        const Image neutralPreview = engine.renderPreview(source, NegativeConversionRecipe(), a);
        const Image neutralExport = engine.renderExport(source, NegativeConversionRecipe(), a, std::nullopt);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (colour ? ", colour" : ", black and white"));
            NegativeConversionRecipe recipe;
            row.mutate(recipe);
            // Skips rows that have no expectation for black and white, which also ensures that the
            // optional holds a value when it is read below.
            if (!colour && !row.blackAndWhiteChanges)
                continue;
            const bool changes = colour ? row.colourChanges : *row.blackAndWhiteChanges;
            // A step that should run must change at least one pixel value, and one that should not
            // must leave the bitmap identical to the last byte. The next line asks the same of the
            // export, so the two paths cannot disagree on which steps run.
            EXPECT_EQ(!sameChainPixels(engine.renderPreview(source, recipe, a), neutralPreview), changes);
            EXPECT_EQ(!sameChainPixels(engine.renderExport(source, recipe, a, std::nullopt), neutralExport), changes);
        }
    }
}

TEST(GlobalAdjustmentsThroughTheEngine, PresenceNeedsItsVersionAndAPositiveFiniteDetailScale)
{
    CoreImageConversionEngine engine(true);
    const Image source = negative();
    const NegativeAutoAnalysis a = analysis(QSFilmTypeClassification::colorNegative);
    NegativeConversionRecipe recipe;
    recipe.texture = 100;
    recipe.clarity = 100;
    // Varies just the recipe and the detail scale; source and analysis stay fixed, so any
    // difference between two previews comes from those two.
    auto preview = [&](const NegativeConversionRecipe& r, double scale) {
        return engine.renderPreview(source, r, a, {}, scale, std::nullopt);
    };
    const Image neutral = preview(NegativeConversionRecipe(), 1);
    // The version must match exactly: another number or a capital letter is enough to keep texture
    // and clarity out of the picture.
    for (const char* version : {"presence-v2", "Presence-v1", ""}) {
        recipe.presenceAlgorithmVersion = version;
        EXPECT_TRUE(sameChainPixels(preview(recipe, 1), neutral)) << version;
    }
    recipe.presenceAlgorithmVersion = "presence-v1";
    // The counterpart to the loop above: with the right version the same amounts do show, so the
    // equal results there are not due to settings too weak to see.
    EXPECT_FALSE(sameChainPixels(preview(recipe, 1), neutral));
    // Both sides are rendered at the same scale. If the scale affected anything else in the
    // preview, it would affect both alike, and only the presence step could make them differ.
    for (const double scale : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(sameChainPixels(preview(recipe, scale), preview(NegativeConversionRecipe(), scale))) << scale;
}

TEST(GlobalAdjustmentsThroughTheEngine, TheLuminanceCurveCountsOncePerRender)
{
    CoreImageConversionEngine engine(true);
    const Image source = negative();
    const NegativeAutoAnalysis a = analysis(QSFilmTypeClassification::colorNegative);
    NegativeConversionRecipe recipe;
    // A master curve is a tone curve too, but it must not raise the luminance counter; this render
    // shows that the count follows the channel and not the mere presence of a curve.
    recipe.toneCurve = curveWith(ToneCurveChannel::master);
    // The counter is shared by the whole process, so it is read first and only the growth is
    // checked.
    const auto before = CoreImageConversionEngine::luminanceStageEngagementCount();
    engine.renderPreview(source, recipe, a);
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before);
    recipe.toneCurve = curveWith(ToneCurveChannel::luminance);
    engine.renderPreview(source, recipe, a);
    engine.renderExport(source, recipe, a, std::nullopt);
    // One preview and one export with the luminance curve add 1 each. A stage counted twice within
    // a render would give more than 2, and a path that forgot to count would give less.
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before + 2);
}

}  // namespace
}  // namespace brisane
