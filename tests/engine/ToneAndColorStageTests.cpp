// The frame-wide tone and colour stages: levels and midpoint, the slider adjustments, the
// monochrome mixer, colour grading and the tone curve, each against hand-computed values, with
// their neutral settings, and fused against stage by stage.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/filters/TemperatureAndTint.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Levels.h"
#include "Brisane/engine/stages/MonochromeMixer.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/ToneCurveSettings.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using test::onePixel;
using test::renderOne;

constexpr double toneNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double toneInfinity = std::numeric_limits<double>::infinity();

// An opaque grey, so a single number can stand for the input or the expected output of a stage
// that treats the three channels alike.
Rgba greyRgba(float v) { return {v, v, v, 1}; }

// The sRGB transfer curve from linear to encoded: a straight segment of slope 12.92 up to
// 0.0031308, a power law above it. It works in double precision, so expected values built from it
// can be compared to within 1e-12.
double srgbEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

// --- levels ----------------------------------------------------------------------------------

TEST(BlackAndWhitePoints, MapTheRangeToZeroToOneAndClamp)
{
    struct Row {
        const char* name;
        double black, white;
        float input, expected;
    };
    // Each expected value is (input - black) / max(white - black, 0.01), held to 0…1. With black
    // 0.2 and white 1 an input of 1.4 gives 1.2 / 0.8 = 1.5, held to 1. The inverted pair 0.6 and
    // 0.4 falls back to the range 0.01 measured from black: 0.005 / 0.01 = 0.5.
    const Row rows[] = {
        {"0.1 to 0.9", 0.1, 0.9, 0.5f, 0.5f},
        {"white point only", 0, 0.5, 0.25f, 0.5f},
        {"black point only, above white clamps", 0.2, 1, 1.4f, 1.0f},
        {"below black clamps", 0.2, 1, 0.1f, 0.0f},
        {"equal points use a range of 0.01: scale 100, bias -50", 0.5, 0.5, 0.503f, 0.3f},
        {"a range under 0.01 uses 0.01", 0.5, 0.505, 0.509f, 0.9f},
        {"an inverted range uses 0.01", 0.6, 0.4, 0.605f, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At scale 100 and bias -50 the result 0.3 is the small difference of two numbers near 50,
        // so float rounding weighs more than in a plain gain. The tolerance of 2e-4 leaves room
        // for that.
        test::expectRgbaNear(renderOne(applyBlackAndWhitePoints(onePixel(greyRgba(row.input)), row.black, row.white)),
                             greyRgba(row.expected), 2e-4f);
    }
    RenderImage image = onePixel(greyRgba(0.4f));
    // Black 0 and white 1 must hand back the very image passed in. Comparing pixels could not tell
    // that apart from a stage that runs and computes the same values.
    EXPECT_TRUE(applyBlackAndWhitePoints(image, 0, 1).isSameImage(image));
}

// The result is max(v, 0) raised to 1 / midpoint, with the power held to at most 4. Unlike the
// black and white points, this step has no upper clamp at 1.
TEST(Midpoint, RaisesToOneOverTheMidpointAfterRemovingNegatives)
{
    struct Row {
        const char* name;
        double midpoint;
        float input, expected;
    };
    // An input of 4 at midpoint 2 gives 4^0.5 = 2, still above 1. Midpoint 1e-9 would ask for the
    // power 1e9, which is held to 4: 0.5^4 = 0.0625.
    const Row rows[] = {
        {"midpoint 2: power 0.5", 2, 0.25f, 0.5f},
        {"highlights above 1 are kept", 2, 4.0f, 2.0f},
        {"negative values are removed", 2, -0.3f, 0.0f},
        {"midpoint 0.5: power 2", 0.5, 0.5f, 0.25f},
        {"a tiny midpoint is held to power 4", 1e-9, 0.5f, 0.0625f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::expectRgbaNear(renderOne(applyMidpoint(onePixel(greyRgba(row.input)), row.midpoint)), greyRgba(row.expected), 1e-5f);
    }
    // The largest kept highlight at the largest power stays finite.
    const Rgba kept = renderOne(applyMidpoint(onePixel(greyRgba(1e12f)), 1e-300));
    // Raised to the fourth power, 1e12 would be 1e48, beyond the float maximum of about 3.4e38,
    // and would turn into infinity. The expected 1e36 is (1e9)^4, so the highlight has to be held
    // to 1e9 before the power is taken.
    EXPECT_TRUE(std::isfinite(kept.r));
    // Dividing by 1e36 first turns the absolute tolerance into a relative one of 0.1 percent.
    EXPECT_NEAR(kept.r / 1e36f, 1.0f, 1e-3f);
}

// midpointPower decides whether the step exists at all. An empty result means that applyMidpoint
// adds nothing, a value is the exponent it uses.
TEST(Midpoint, DegenerateValuesAreBoundedOrLeaveTheStepOut)
{
    struct Row {
        const char* name;
        double midpoint;
        std::optional<double> power;
    };
    // Zero, negative and non-finite midpoints count as neutral, while small positive ones are
    // valid and bounded: 1 / 0.1 = 10 is held to 4. For the smallest double the reciprocal
    // overflows to infinity, and that too has to end at 4 and not be dropped as non-finite.
    const Row rows[] = {
        {"neutral", 1, std::nullopt},
        {"zero would divide by zero", 0, std::nullopt},
        {"negative", -0.5, std::nullopt},
        {"not a number", toneNaN, std::nullopt},
        {"infinite", toneInfinity, std::nullopt},
        {"minus infinity", -toneInfinity, std::nullopt},
        {"2", 2, 0.5},
        {"0.5", 0.5, 2},
        {"0.25 is the bound", 0.25, 4},
        {"below the bound", 0.1, 4},
        {"the smallest double", std::numeric_limits<double>::denorm_min(), 4},
    };
    // When the step is left out, its removal of negatives is left out as well, so this pixel keeps
    // its -0.2.
    RenderImage image = onePixel(greyRgba(-0.2f));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<double> power = midpointPower(row.midpoint);
        // This has to be an ASSERT: it ends the test on a mismatch, before the branch below could
        // read an empty optional.
        ASSERT_EQ(power.has_value(), row.power.has_value());
        if (power)
            EXPECT_DOUBLE_EQ(*power, *row.power);
        else
            EXPECT_TRUE(applyMidpoint(image, row.midpoint).isSameImage(image));
    }
}

// --- slider adjustments ------------------------------------------------------------------------

TEST(BasicAdjustments, SlidersMapToTheFilterParameters)
{
    struct Row {
        const char* name;
        double contrast, saturation;
        double expectedContrast, expectedSaturation;
    };
    // Contrast becomes 1 + slider / 200 and saturation 1 + slider / 100, the latter held at 0 from
    // below. So contrast 100 gives 1.5, saturation 50 gives 1.5, and saturation -150 gives 0 and
    // not -0.5.
    const Row rows[] = {
        {"saturation -150 gives 0", 0, -150, 1, 0},
        {"saturation -100 gives 0", 0, -100, 1, 0},
        {"contrast 100 gives 1.5", 100, 0, 1.5, 1},
        {"contrast -100 and saturation 50", -100, 50, 0.5, 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ColorControls controls = contrastAndSaturationControls(row.contrast, row.saturation);
        EXPECT_DOUBLE_EQ(controls.contrast, row.expectedContrast);
        EXPECT_DOUBLE_EQ(controls.saturation, row.expectedSaturation);
        // These two sliders share one filter with brightness, which has to stay at its neutral 0
        // whatever they are set to.
        EXPECT_EQ(controls.brightness, 0);
    }
    // Temperature 20 and tint -10 adapt to the white (6000 K, 15).
    const Rgba colour{0.3f, 0.5f, 0.2f, 1};
    // Both sliders move the white against their own sign: 20 lowers 6500 K to 6000 K, -10 raises
    // the tint from 0 to 15. The tolerance is 0 because both sides should run the same filter with
    // the same white points.
    test::expectRgbaNear(renderOne(applyTemperatureAndTint(onePixel(colour), 20, -10)),
                         renderOne(temperatureAndTint(onePixel(colour), WhitePoint{6500, 0}, WhitePoint{6000, 15})), 0);
    // Exposure in stops, the balances as gains of 1 ± balance / 200.
    test::expectRgbaNear(renderOne(applyExposure(onePixel(colour), 1)), {0.6f, 1.0f, 0.4f, 1}, 1e-6f);
    // The gains are 1.5, 0.5 and 1.1, so the pixel becomes 0.3 × 1.5 = 0.45, 0.5 × 0.5 = 0.25 and
    // 0.2 × 1.1 = 0.22.
    test::expectRgbaNear(renderOne(applyChannelBalance(onePixel(colour), 100, -100, 20)), {0.45f, 0.25f, 0.22f, 1}, 1e-6f);
    // A grey stays grey under vibrance.
    test::expectRgbaNear(renderOne(applyVibrance(onePixel(greyRgba(0.3f)), 80)), greyRgba(0.3f), 1e-6f);
}

// Neutral sliders must add no stage, which is checked by the image's identity and not by its
// pixels.
TEST(BasicAdjustments, NeutralSlidersLeaveTheImageItself)
{
    RenderImage image = onePixel({0.3f, 0.5f, 0.2f, 1});
    EXPECT_TRUE(applyExposure(image, 0).isSameImage(image));
    EXPECT_TRUE(applyVibrance(image, 0).isSameImage(image));
    EXPECT_TRUE(applyContrastAndSaturation(image, 0, 0).isSameImage(image));
    EXPECT_TRUE(applyTemperatureAndTint(image, 0, 0).isSameImage(image));
    EXPECT_TRUE(applyChannelBalance(image, 0, 0, 0).isSameImage(image));
    // One slider off neutral is enough to bring in a stage that serves several sliders, even when
    // the others stay at 0 and the change is a single unit.
    EXPECT_FALSE(applyContrastAndSaturation(image, 0, -1).isSameImage(image));
    EXPECT_FALSE(applyChannelBalance(image, 0, 0, 1).isSameImage(image));
}

// --- monochrome mixer --------------------------------------------------------------------------

TEST(MonochromeMixer, WeightBetweenTheHueCentres)
{
    // The weights go round the hue circle. The rows below fix these places: index 0 is red, 1
    // orange, 3 green, 4 aqua, 5 blue, 6 purple and 7 magenta. The values all differ, so reading a
    // neighbour's weight shows up as a wrong result.
    MonochromeMixerWeights w{0.8, 0.4, 0.2, -0.6, 0.1, -0.3, 0.5, -1.0};
    struct Row {
        const char* name;
        double hue;
        double expected;
    };
    // Between two centres the weight follows a smoothstep, 3t² - 2t³, and not a straight line. Hue
    // 195 is a quarter of the way from aqua to blue, so t = 0.25 gives 0.1875 - 0.03125 = 0.15625
    // and the weight is 0.1 - 0.4 × 0.15625 = 0.0375. At the halfway points the smoothstep is 0.5,
    // a plain average. Hue 345 checks the wrap from the last centre back to red at 360.
    const Row rows[] = {
        {"red centre", 0, 0.8},
        {"orange centre", 30, 0.4},
        {"halfway red to orange", 15, 0.6},
        {"green centre", 120, -0.6},
        {"a quarter of the way from aqua to blue, smoothed", 195, 0.1 + (-0.3 - 0.1) * 0.15625},
        {"purple centre", 285, 0.5},
        {"magenta centre", 330, -1.0},
        {"345: halfway between magenta and red", 345, (-1.0 + 0.8) / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(monochromeMixerWeight(w, row.hue), row.expected, 1e-12);
    }
}

// monochromeMixerGrey takes an encoded colour and returns an encoded grey. It decodes, takes the
// luminance, scales that by a power of two set by the hue's weight, then encodes again.
TEST(MonochromeMixer, CubeEntries)
{
    NegativeConversionRecipe recipe;
    const MonochromeMixerWeights zero = monochromeMixerWeights(recipe);
    // All weights 0: the encoded luminance of the decoded colour.
    EXPECT_NEAR(monochromeMixerGrey(1, 0, 0, zero), srgbEncode(0.2126), 1e-12);
    // Decoding and encoding cancel for a grey, since the three luminance factors add up to 1: 0.5
    // comes back as 0.5.
    EXPECT_NEAR(monochromeMixerGrey(0.5, 0.5, 0.5, zero), 0.5, 1e-12);
    recipe.monoRed = 100;
    const MonochromeMixerWeights red = monochromeMixerWeights(recipe);
    // Saturation 1, hue 0, weight 1: 0.2126 × 2^2.5 ≈ 1.2, clamped to 1.
    EXPECT_DOUBLE_EQ(monochromeMixerGrey(1, 0, 0, red), 1.0);
    // Greys never change.
    EXPECT_NEAR(monochromeMixerGrey(0.4, 0.4, 0.4, red), 0.4, 1e-12);
    // Weight -1 on pure red darkens by 2.5 stops: 0.2126 × 2^-2.5 is about 0.0376 in linear light,
    // about 0.21 once encoded.
    recipe.monoRed = -100;
    EXPECT_NEAR(monochromeMixerGrey(1, 0, 0, monochromeMixerWeights(recipe)), srgbEncode(0.2126 * std::pow(2, -2.5)), 1e-12);
    // Sliders beyond ±100 act as ±100; a slider that is not a number counts as 0.
    recipe.monoRed = 150;
    recipe.monoGreen = -300;
    recipe.monoBlue = toneNaN;
    const MonochromeMixerWeights clamped = monochromeMixerWeights(recipe);
    // Sliders are divided by 100 and held to -1…1, so 150 gives 1 and -300 gives -1. A NaN has to
    // become 0 here, or it would spread through the weights into the greys.
    EXPECT_EQ(clamped[0], 1.0);
    EXPECT_EQ(clamped[3], -1.0);
    EXPECT_EQ(clamped[5], 0.0);
}

TEST(MonochromeMixer, TurnsTheImageGreyOnlyWhenOn)
{
    // The slider is set while the monochrome switch is still off: the switch alone decides whether
    // the mixer runs, so the first check must get the image itself back.
    NegativeConversionRecipe recipe;
    recipe.monoRed = 100;
    // The first pixel's hue lies between the red and orange centres, so the red slider reaches it.
    // The second lies between aqua and blue, whose weights are both 0, so it turns grey without
    // being brightened.
    RenderImage image = test::imageOf(2, 1, {{0.6f, 0.2f, 0.1f, 1}, {0.1f, 0.3f, 0.5f, 1}});
    EXPECT_TRUE(applyMonochromeMixer(image, recipe).isSameImage(image));
    recipe.monochrome = true;
    for (int x = 0; x < 2; ++x) {
        const Rgba p = renderOne(applyMonochromeMixer(image, recipe), x, 0);
        EXPECT_NEAR(p.r, p.g, 1e-6f);
        EXPECT_NEAR(p.g, p.b, 1e-6f);
    }
    // The red weight brightens the reddish pixel beyond its plain luminance.
    EXPECT_GT(renderOne(applyMonochromeMixer(image, recipe), 0, 0).r, 0.2126f * 0.6f + 0.7152f * 0.2f + 0.0722f * 0.1f);
}

// --- colour grading ----------------------------------------------------------------------------

TEST(ColorGrading, HueColours)
{
    struct Row {
        double hue;
        std::array<double, 3> expected;
    };
    // The expected colours are fully saturated, with one channel ramping over each 60 degrees: hue
    // 30 has green at 30 / 60 = 0.5. Hues outside 0…360 wrap, so -30 equals 330 and 390 equals 30.
    // A hue that is not finite gives white, whose equal channels carry no tint.
    const Row rows[] = {
        {0, {1, 0, 0}},     {30, {1, 0.5, 0}},  {60, {1, 1, 0}},   {90, {0.5, 1, 0}},  {120, {0, 1, 0}},
        {180, {0, 1, 1}},   {240, {0, 0, 1}},   {300, {1, 0, 1}},  {330, {1, 0, 0.5}}, {-30, {1, 0, 0.5}},
        {720, {1, 0, 0}},   {390, {1, 0.5, 0}}, {toneNaN, {1, 1, 1}},  {toneInfinity, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hue);
        const auto q = gradeHueColor(row.hue);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(q[c], row.expected[c], 1e-12);
    }
}

TEST(ColorGrading, GlobalWheelShiftsTheColoursBetweenTheProtectedEnds)
{
    ColorGradingWheels wheels;
    wheels.globalAmount = 100;
    wheels.globalHue = 0;
    // +0.35 × (2/3, −1/3, −1/3) between encoded luma 0.08 and 0.92.
    for (const double y : {0.3, 0.5, 0.7}) {
        SCOPED_TRACE(y);
        const auto c = colorGradedColor(y, y, y, wheels);
        EXPECT_NEAR(c[0], y + 0.2333333, 1e-6);
        EXPECT_NEAR(c[1], y - 0.1166667, 1e-6);
        EXPECT_NEAR(c[2], y - 0.1166667, 1e-6);
    }
    // Faded out towards black and white: smoothstep(0.02 / 0.08) = 0.15625 of the shift.
    EXPECT_NEAR(colorGradedColor(0.02, 0.02, 0.02, wheels)[0], 0.02 + 0.2333333 * 0.15625, 1e-6);
    // The fade is exactly 0 at both ends, so black and white are compared with EXPECT_EQ and must
    // come through without the smallest tint.
    for (const double y : {0.0, 1.0}) {
        const auto c = colorGradedColor(y, y, y, wheels);
        EXPECT_EQ(c[0], y);
        EXPECT_EQ(c[1], y);
    }
    // Clamped to 0…1.
    EXPECT_EQ(colorGradedColor(0.9, 0.9, 0.9, wheels)[0], 1.0);
}

// The share of a wheel's full tint a grey of encoded value Y receives.
double wheelWeight(ColorGradingWheels wheels, char wheel, double y)
{
    // The wheels are taken by value, so setting an amount here leaves the caller's copy alone. A
    // letter other than S or M selects the highlights.
    double* amount = wheel == 'S' ? &wheels.shadowsAmount : wheel == 'M' ? &wheels.midtonesAmount : &wheels.highlightsAmount;
    *amount = 100;
    // Dividing by 0.35 × 2/3, the full red shift at hue 0, turns the change in red into a share.
    // This holds only for a wheel with hue 0, and for a y that the fade near black and white does
    // not reach and whose result is not clamped at 1.
    return (colorGradedColor(y, y, y, wheels)[0] - y) / (0.35 * 2.0 / 3.0);
}

TEST(ColorGrading, TonalWindowsFollowBlendingAndBalance)
{
    struct Row {
        const char* name;
        double blending, balance;
        char wheel;
        double y;
        double expected;
    };
    // The windows are ramps around a centre, 0.35 for shadows and 0.65 for highlights, and the
    // half-width goes from 0.08 at blending 0 to 0.38 at blending 100. At blending 0 the shadows
    // end at 0.35 + 0.08 = 0.43 and the highlights start at 0.65 - 0.08 = 0.57, which leaves 0.5
    // wholly to the midtones. Balance 100 moves both centres down by 0.2, balance -100 moves them
    // up by 0.2.
    const Row rows[] = {
        {"shadow centre 0.35 takes half", 50, 0, 'S', 0.35, 0.5},
        {"highlight centre 0.65 takes half", 50, 0, 'H', 0.65, 0.5},
        {"blending 0: half-width 0.08, full shadow below 0.27", 0, 0, 'S', 0.27, 1},
        {"blending 0: no shadow from 0.43", 0, 0, 'S', 0.43, 0},
        {"blending 0: midtones own 0.5", 0, 0, 'M', 0.5, 1},
        {"negative blending acts as 0", -20, 0, 'S', 0.43, 0},
        {"blending 100: half-width 0.38, no shadow from 0.73", 100, 0, 'S', 0.73, 0},
        {"blending 100: no highlight up to 0.27", 100, 0, 'H', 0.27, 0},
        {"blending above 100 acts as 100", 400, 0, 'S', 0.73, 0},
        {"balance 100 moves the shadow centre to 0.15", 50, 100, 'S', 0.15, 0.5},
        {"balance 100 moves the highlight centre to 0.45", 50, 100, 'H', 0.45, 0.5},
        {"balance -100 moves the highlight centre to 0.85", 50, -100, 'H', 0.85, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh set for each row, so the blending and balance of one row cannot carry over into
        // the next.
        ColorGradingWheels wheels;
        wheels.blending = row.blending;
        wheels.balance = row.balance;
        EXPECT_NEAR(wheelWeight(wheels, row.wheel, row.y), row.expected, 1e-9);
    }
}

TEST(ColorGrading, NeutralAndDegenerateWheels)
{
    RenderImage image = onePixel({0.3f, 0.4f, 0.5f, 1});
    // A hue, a blending and a balance have nothing to act on while the amounts are 0, so the
    // grading must count as neutral although three of its fields are set.
    NegativeConversionRecipe recipe;
    recipe.gradeShadowsHue = 40;
    recipe.gradeBlending = 10;
    recipe.gradeBalance = 30;
    EXPECT_TRUE(applyColorGrading(image, recipe).isSameImage(image));
    // A hue or an amount that is not a number gives no tint.
    ColorGradingWheels wheels;
    // The midtones have a full amount but no usable hue, the global wheel has no usable amount.
    // Either one alone would turn the colour into NaN if it entered the sum.
    wheels.midtonesHue = toneNaN;
    wheels.midtonesAmount = 100;
    wheels.globalAmount = toneNaN;
    const auto c = colorGradedColor(0.4, 0.5, 0.6, wheels);
    EXPECT_NEAR(c[0], 0.4, 1e-12);
    EXPECT_NEAR(c[1], 0.5, 1e-12);
    EXPECT_NEAR(c[2], 0.6, 1e-12);
}

TEST(ColorGrading, LayerGradingUsesExactlyTheLayersTenValues)
{
    MaskLayer layer;
    layer.gradeShadowsHue = 200;
    layer.gradeShadowsAmount = 40;
    layer.gradeHighlightsHue = 45;
    layer.gradeHighlightsAmount = 70;
    layer.gradeBlending = 20;
    layer.gradeBalance = -30;
    layer.exposure = 2;  // not grading: ignored
    // The recipe repeats the layer's six grading values. The midtones and global wheels stay at
    // their defaults on both sides and make up the rest of the ten.
    NegativeConversionRecipe recipe;
    recipe.gradeShadowsHue = 200;
    recipe.gradeShadowsAmount = 40;
    recipe.gradeHighlightsHue = 45;
    recipe.gradeHighlightsAmount = 70;
    recipe.gradeBlending = 20;
    recipe.gradeBalance = -30;
    RenderImage image = test::patternImage(9, 7);
    // Equal bits show that both entry points end in the same grading. If the layer's exposure of 2
    // slipped in, this comparison would fail.
    EXPECT_TRUE(test::sameBits(render(applyLayerColorGrading(image, layer), image.extent()),
                               render(applyColorGrading(image, recipe), image.extent())));
    EXPECT_TRUE(applyLayerColorGrading(image, MaskLayer()).isSameImage(image));
}

// A grading's cube is sampled once and found again by later renders: the entries found are those
// sampled from colorGradedColor itself, also when the grading comes back after others pushed its
// cube out.
TEST(ColorGrading, AKeptCubeHoldsTheSampledGradingBitForBit)
{
    ColorGradingWheels wheels;
    wheels.shadowsHue = 210;
    wheels.shadowsAmount = 35;
    wheels.highlightsHue = 40;
    wheels.highlightsAmount = 25;
    wheels.balance = 12.5;
    // The cube has 33 nodes a side, so node k stands for the encoded value k / 32. With four
    // floats an entry it holds 4 × 33³ = 143748 floats.
    constexpr int n = 33;
    auto sampled = [&wheels](int ri, int gi, int bi) {
        return colorGradedColor(double(ri) / (n - 1), double(gi) / (n - 1), double(bi) / (n - 1), wheels);
    };
    auto holdsTheGrading = [&sampled](const std::vector<float>& entries) {
        if (entries.size() != std::size_t(4 * n * n * n))
            return false;
        const float* e = entries.data();
        // Red runs fastest, then green, then blue, so the entry for (ri, gi, bi) starts at 4 × (ri
        // + 33 × (gi + 33 × bi)). Swapping these loops would compare entries with the wrong
        // colours.
        for (int bi = 0; bi < n; ++bi)
            for (int gi = 0; gi < n; ++gi)
                for (int ri = 0; ri < n; ++ri, e += 4) {
                    const auto c = sampled(ri, gi, bi);
                    const float expected[4] = {float(c[0]), float(c[1]), float(c[2]), 1.0f};
                    // The double results are narrowed to float before the comparison, and memcmp
                    // allows no tolerance: the cube must hold exactly these bits, with 1 as the
                    // fourth value.
                    if (std::memcmp(e, expected, sizeof expected) != 0)
                        return false;
                }
        return true;
    };
    // The checks on reuse compare the returned pointers, not the contents: the same pointer means
    // that the kept cube was found.
    const auto first = gradingCubeEntries(wheels);
    EXPECT_TRUE(holdsTheGrading(*first));
    EXPECT_EQ(gradingCubeEntries(wheels), first);  // found again, not sampled anew

    ColorGradingWheels other = wheels;
    // Twelve gradings that differ only in the global amount, 10 to 21, each need a cube of their
    // own. They push the first one out only while fewer than thirteen cubes are kept, so a larger
    // cache needs more rounds here or the check on the new pointer fails.
    for (int k = 0; k < 12; ++k) {
        other.globalAmount = 10 + k;
        EXPECT_NE(gradingCubeEntries(other), first);
    }
    const auto again = gradingCubeEntries(wheels);  // sampled anew: pushed out by the others
    EXPECT_NE(again, first);
    EXPECT_TRUE(holdsTheGrading(*again));

    RenderImage image = test::patternImage(9, 7);
    EXPECT_TRUE(test::sameBits(render(applyColorGrading(image, wheels), image.extent()),
                               render(applyColorGrading(image, wheels), image.extent())));
}

// --- tone curve --------------------------------------------------------------------------------

ToneCurveSettings luminanceCurve()
{
    // Lifting the middle from 0.5 to 0.7 with the ends fixed brightens the tones in between and
    // leaves black and white in place.
    ToneCurveSettings settings;
    settings.setPoints({{0, 0}, {0.5, 0.7}, {1, 1}}, ToneCurveChannel::luminance);
    return settings;
}

TEST(ToneCurve, IdentityCurvesLeaveTheImageAndTheCounter)
{
    RenderImage image = onePixel({0.3f, 0.4f, 0.5f, 1});
    ToneCurveSettings moved;
    moved.setBoundary(1, 0.45);  // boundaries alone change nothing
    // The extra inner points lie on the diagonal, so a curve has to be recognised as neutral by
    // its shape and not by its number of points.
    ToneCurveSettings diagonal;
    diagonal.setPoints({{0, 0}, {0.3, 0.3}, {1, 1}}, ToneCurveChannel::luminance);
    diagonal.setPoints({{0, 0}, {0.6, 0.6}, {1, 1}}, ToneCurveChannel::master);
    for (const ToneCurveSettings& settings : {ToneCurveSettings(), moved, diagonal}) {
        // The counter belongs to the engine and goes on counting across tests, so the checks
        // compare it with a reading taken just before and never with a fixed number.
        const auto before = CoreImageConversionEngine::luminanceStageEngagementCount();
        EXPECT_TRUE(applyToneCurve(image, settings).isSameImage(image));
        EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before);
    }
}

TEST(ToneCurve, LuminanceStageScalesRgbAndCountsOnce)
{
    const auto before = CoreImageConversionEngine::luminanceStageEngagementCount();
    // The second pixel is black on purpose: a gain formed as curved over original luminance would
    // be 0 / 0 there, and its result must still be exactly 0.
    RenderImage image = test::imageOf(2, 1, {{0.3f, 0.2f, 0.1f, 1}, {0, 0, 0, 1}});
    RenderImage curved = applyToneCurve(image, luminanceCurve());
    // The count is read before anything is rendered: the stage counts when it is added to the
    // image.
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before + 1);
    const Rgba p = renderOne(curved, 0, 0);
    EXPECT_GT(p.r, 0.3f);  // brightened
    EXPECT_NEAR(p.r / p.b, 3.0f, 1e-5f);  // colour ratios kept
    EXPECT_NEAR(p.g / p.b, 2.0f, 1e-5f);
    test::expectRgbaNear(renderOne(curved, 1, 0), {0, 0, 0, 1}, 0);  // black stays black
}

TEST(ToneCurve, RgbStageRunsWithoutTheLuminanceStage)
{
    ToneCurveSettings settings;
    settings.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::red);
    const auto before = CoreImageConversionEngine::luminanceStageEngagementCount();
    // Only red has a curve, and it maps the encoded 0.5 to 0.6. Red is therefore encoded again
    // before it is compared, while green and blue must keep their linear 0.214.
    RenderImage image = onePixel(greyRgba(0.214f));  // encoded 0.5
    const Rgba p = renderOne(applyToneCurve(image, settings));
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before);
    EXPECT_NEAR(srgbEncode(p.r), 0.6, 2e-3);
    EXPECT_NEAR(p.g, 0.214f, 1e-4f);
    EXPECT_NEAR(p.b, 0.214f, 1e-4f);
    // Both stages: parametric amounts count for the RGB stage.
    ToneCurveSettings both = luminanceCurve();
    both.parametricShadows = 30;
    // Filling in the settings must not count; only applying them does.
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before);
    // The returned image is dropped, since the call alone raises the counter. It rises by one
    // although two stages are engaged, because the RGB stage is not counted.
    applyToneCurve(image, both);
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before + 1);
}

// --- fused against stage by stage ---------------------------------------------------------------

// The image's pixels rendered and wrapped again: the next stage reads them from memory.
RenderImage materialised(const RenderImage& image)
{
    // Rendering the full extent into a buffer cuts the chain, so a stage applied to the result
    // cannot be fused with those before it.
    return imageFromBuffer(std::make_shared<PixelBuffer>(render(image, image.extent())));
}

TEST(ToneAndColorStages, FusedPassEqualsStageByStageOnAnyThreadsAndBands)
{
    NegativeConversionRecipe recipe;
    recipe.monoRed = 40;
    recipe.gradeMidtonesHue = 210;
    recipe.gradeMidtonesAmount = 35;
    recipe.gradeGlobalHue = 20;
    recipe.gradeGlobalAmount = 10;
    const ToneCurveSettings curve = luminanceCurve();
    // No stage here has neutral settings, as a neutral one would return its input and drop out of
    // the comparison. The order matters too: each stage works on the result of the one before.
    const std::vector<std::function<RenderImage(const RenderImage&)>> stages = {
        [](const RenderImage& i) { return applyBlackAndWhitePoints(i, 0.05, 0.95); },
        [](const RenderImage& i) { return applyMidpoint(i, 1.2); },
        [](const RenderImage& i) { return applyExposure(i, 0.3); },
        [](const RenderImage& i) { return applyVibrance(i, 25); },
        [](const RenderImage& i) { return applyContrastAndSaturation(i, 20, -15); },
        [](const RenderImage& i) { return applyTemperatureAndTint(i, 10, -5); },
        [](const RenderImage& i) { return applyChannelBalance(i, 5, 0, -8); },
        [&](const RenderImage& i) { return applyToneCurve(i, curve); },
        [&](const RenderImage& i) { return applyColorGrading(i, recipe); },
    };
    const RenderImage source = test::patternImage(37, 23);
    RenderImage fused = source, stepwise = source;
    // Both chains get the same stages in the same order. One keeps growing unrendered, the other
    // is rendered to memory before each stage, so a difference can only come from the fusing.
    for (const auto& stage : stages) {
        fused = stage(fused);
        stepwise = stage(materialised(stepwise));
    }
    // The stepwise result is rendered once as the reference. The fused chain must then match it
    // bit for bit under three settings, so neither the threads nor the cuts between bands may
    // influence a pixel.
    PixelBuffer reference = render(stepwise, source.extent(), {1, 0});
    EXPECT_TRUE(test::sameBits(render(fused, source.extent(), {1, 0}), reference));
    EXPECT_TRUE(test::sameBits(render(fused, source.extent(), {8, 1}), reference));
    EXPECT_TRUE(test::sameBits(render(fused, source.extent(), {3, 5}), reference));
    // The mixer, alone at the end of the chain (it turns everything grey).
    recipe.monochrome = true;
    // The mixer is switched on only now, after the loop. Both sides start from the fused chain, so
    // this compares the mixer alone, fused with the stages before it or reading their pixels from
    // memory.
    EXPECT_TRUE(test::sameBits(render(applyMonochromeMixer(fused, recipe), source.extent(), {8, 1}),
                               render(applyMonochromeMixer(materialised(fused), recipe), source.extent(), {1, 0})));
}

}  // namespace
}  // namespace brisane
