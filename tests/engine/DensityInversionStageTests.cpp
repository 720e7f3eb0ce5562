/*
 * Checks the density-inversion stages on small synthetic images and on the raw curve samples
 * behind them. Expected values are mostly worked out by hand in linear Display P3, so the pixel
 * helpers convert into the working space before a stage and back after it. The tests follow the
 * order of the chain: density curves, pre-saturation, print curves, tone bands, then the fused
 * curve that replaces the separate steps. A shared list of stage builders then feeds two property
 * tests, grey neutrality and finite output. The clipped-channel tests read a process-wide counter,
 * so they compare it with a value taken beforehand.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/stages/DensityInversionStages.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using test::imageOf;
using test::onePixel;
using test::renderOne;

constexpr float inversionNaN = std::numeric_limits<float>::quiet_NaN();

// A pixel given in linear Display P3, as a working-space image.
RenderImage p3Pixel(Rgba p) { return colorMatchedToWorkingSpace(onePixel(p), NamedColorSpace::linearDisplayP3); }
// The rendered pixel read back in linear Display P3.
Rgba renderP3(const RenderImage& image)
{
    return renderOne(colorMatchedFromWorkingSpace(image, NamedColorSpace::linearDisplayP3));
}

// Alpha is fixed at 1, so expected values built with this helper also require an opaque result.
Rgba greyPixel(float v) { return {v, v, v, 1}; }

using Channel = DensityEndpoints::Channel;
// Order matters: the points are positional, red, green, blue, and the curve samples are
// interleaved in the same order.
DensityEndpoints points3(Channel r, Channel g, Channel b) { return DensityEndpoints{{r, g, b}}; }

// Gives the three channels the same points. Leaving out gamma keeps the override empty, and the
// print curve then uses its own exponent of 0.6.
DensityEndpoints uniformPoints(double tWhite, double tBase, std::optional<double> gamma = {})
{
    return DensityEndpoints::uniform({tWhite, tBase, gamma});
}

// --- density curves -------------------------------------------------------------------------

TEST(DensityCurves, NormalisedDensityTable)
{
    struct Row {
        const char* name;
        double t, tWhite, tBase, expected;
    };
    // The expected values follow log10(tBase / t) / log10(tBase / tWhite), clamped to 0…1. The
    // divisor is at least 0.05: for 0.79 and 0.8 it would be about 0.0055, so t = 0.78 gives
    // 0.010995 / 0.05 = 0.2199. Transmittances are floored at 0.00001, so a tWhite of 0 with base
    // 1 spans five decades and t = 0.001 lands at 3 / 5 = 0.6.
    const Row rows[] = {
        {"clear film is black", 1.0, 0.1, 0.8, 0.0},
        {"the base itself is 0", 0.8, 0.1, 0.8, 0.0},
        {"tWhite is 1", 0.1, 0.1, 0.8, 1.0},
        {"denser than tWhite clamps to 1", 0.05, 0.1, 0.8, 1.0},
        {"geometric middle is one half", std::sqrt(0.08), 0.1, 0.8, 0.5},
        {"narrow range raised to 0.05", 0.78, 0.79, 0.8, 0.21990768602926475},
        {"narrow range clamps", 0.7, 0.79, 0.8, 1.0},
        {"zero transmittance counts as 0.00001", 0.0, 0.00001, 1.0, 1.0},
        {"tWhite 0 counts as 0.00001", 0.001, 0.0, 1.0, 0.6},
        {"NaN base gives 0", 0.5, 0.1, std::nan(""), 0.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(normalizedDensity(row.t, row.tWhite, row.tBase), row.expected, 1e-12) << row.name;
}

TEST(DensityCurves, SamplesAreSampledAtIOver1023)
{
    // Each channel gets different points, so a mix-up of channels in the interleaved samples
    // changes a checked value.
    auto samples = densityCurveSamples(points3({0.1, 0.8, {}}, {0.2, 0.9, {}}, {0.05, 0.5, {}}));
    // Three floats per sample position: channel c of sample i sits at 3 * i + c.
    ASSERT_EQ(samples.size(), 3u * 1024);
    EXPECT_EQ(samples[3 * 1023 + 0], 0.0f);  // x = 1, beyond the base
    EXPECT_EQ(samples[0], 1.0f);             // x = 0: densest
    // Sample 512 is x ≈ 0.5005, just above the blue base of 0.5 but between green's 0.2 and 0.9.
    // One index therefore covers both the clamped case and the logarithmic one.
    const int i = 512;
    const double x = i / 1023.0;
    EXPECT_FLOAT_EQ(samples[3 * i + 1], float(std::log10(0.9 / x) / std::log10(0.9 / 0.2)));
    EXPECT_FLOAT_EQ(samples[3 * i + 2], 0.0f);  // above the blue base
}

TEST(DensityCurves, RendersPerChannelInDisplayP3)
{
    // Red (0.1, 0.8), green and blue with other points: a P3 grey of transmittance √0.08
    // lands in the middle of red's range.
    const double t = std::sqrt(0.08);
    // Arguments run white then base for red, green and blue. With t ≈ 0.2828, green gives
    // log10(22.63) / log10(64) = 0.75, and blue is denser than its white of 0.3, so it clamps to
    // 1.
    RenderImage out = applyDensityCurves(p3Pixel(greyPixel(float(t))), 0.1, 0.8, 0.1, 6.4, 0.3, 0.8);
    Rgba p = renderP3(out);
    EXPECT_NEAR(p.r, 0.5, 1e-3);
    EXPECT_NEAR(p.g, std::log10(6.4 / t) / std::log10(64), 1e-3);
    EXPECT_NEAR(p.b, 1.0, 1e-3);
    EXPECT_NEAR(p.a, 1.0, 1e-6);
}

// --- pre-saturation -----------------------------------------------------------------------

TEST(PreSaturation, MatrixBelowOnePullsTowardsLuma)
{
    // Each channel becomes luma + s * (channel - luma). Pure red has luma 0.2126, so green and
    // blue rise to 0.4 * 0.2126 = 0.08504 and red falls to 0.6 + 0.08504 = 0.68504.
    Rgba p = renderP3(applyPreSaturation(p3Pixel({1, 0, 0, 1}), 0.6));
    test::expectRgbaNear(p, {0.68504f, 0.08504f, 0.08504f, 1}, 2e-5f);
    // At or below 0.6 counts as 0.6.
    Rgba q = renderP3(applyPreSaturation(p3Pixel({1, 0, 0, 1}), 0.2));
    test::expectRgbaNear(q, p, 1e-6f);
}

TEST(PreSaturation, CubeColourTable)
{
    struct Row {
        const char* name;
        std::array<double, 3> in;
        double s;
        std::array<double, 3> expected;
    };
    // First row: luma is 0.25 + 0.25 * 0.2126 = 0.30315, so red becomes 0.30315 + 1.4 * 0.19685 =
    // 0.57874 and the others 0.30315 - 1.4 * 0.05315 = 0.22874. In the second row red is already
    // at 1, so there is no room to scale the chroma at all.
    const Row rows[] = {
        {"chroma scaled by s, luma kept", {0.5, 0.25, 0.25}, 1.4, {0.57874, 0.22874, 0.22874}},
        {"a primary cannot leave 0…1", {1, 0, 0}, 1.4, {1, 0, 0}},
        {"grey stays grey", {0.4, 0.4, 0.4}, 1.4, {0.4, 0.4, 0.4}},
        {"s of 1 is the identity", {0.3, 0.6, 0.9}, 1.0, {0.3, 0.6, 0.9}},
    };
    for (const Row& row : rows) {
        auto c = preSaturatedColor(row.in[0], row.in[1], row.in[2], row.s);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c[std::size_t(i)], row.expected[std::size_t(i)], 1e-9) << row.name;
    }
}

TEST(PreSaturation, LatticeStaysInRangeAndKeepsLumaUnlessClamped)
{
    // Steps of 4 on a 0…32 grid give 9 values per axis, 729 colours, with both ends of the range
    // included.
    for (int b = 0; b <= 32; b += 4)
        for (int g = 0; g <= 32; g += 4)
            for (int r = 0; r <= 32; r += 4) {
                double in[3] = {r / 32.0, g / 32.0, b / 32.0};
                auto c = preSaturatedColor(in[0], in[1], in[2], 1.4);
                for (double v : c) {
                    EXPECT_GE(v, 0.0);
                    EXPECT_LE(v, 1.0);
                }
                // Luma must hold at every point, also where the full 1.4 would leave the range.
                // Clipping channels one by one would fail here: (1, 0.5, 0) has luma 0.5702, but
                // clipping its stretched colour to (1, 0.47192, 0) gives about 0.5501. The chroma
                // has to shrink as a whole instead.
                double y0 = 0.2126 * in[0] + 0.7152 * in[1] + 0.0722 * in[2];
                EXPECT_NEAR(0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2], y0, 1e-9);
            }
}

TEST(PreSaturation, NonFiniteBehavesAsOneAndAboveRangeAsOnePointFour)
{
    RenderImage input = p3Pixel({0.5f, 0.25f, 0.25f, 1});
    Rgba one = renderP3(applyPreSaturation(input, 1.0));
    // A tolerance of 0 asks for identical pixels. Infinity is grouped with NaN and acts as 1; it
    // is not treated as a very large value, which would end at 1.4.
    test::expectRgbaNear(renderP3(applyPreSaturation(input, std::nan(""))), one, 0);
    test::expectRgbaNear(renderP3(applyPreSaturation(input, INFINITY)), one, 0);
    test::expectRgbaNear(one, {0.5f, 0.25f, 0.25f, 1}, 1e-5f);
    test::expectRgbaNear(renderP3(applyPreSaturation(input, 3.0)), renderP3(applyPreSaturation(input, 1.4)), 0);
    test::expectRgbaNear(renderP3(applyPreSaturation(input, 1.4)), {0.57874f, 0.22874f, 0.22874f, 1}, 1e-4f);
}

// --- print curves ---------------------------------------------------------------------------

TEST(PrintCurves, EndsAndProfiles)
{
    // Three different exponents, the first left empty, so that the checks below can tell a
    // per-channel override from the default.
    const std::array<std::optional<double>, 3> gammas{std::nullopt, 1.0, 0.45};
    for (auto profile : {QSConversionProfile::neutral, QSConversionProfile::warmLab, QSConversionProfile::cleanLab,
                         QSConversionProfile::technical}) {
        // The ends are fixed for every profile and exponent: sample 0 is exactly black and sample
        // 1023 is white, whatever happens between them.
        auto s = printCurveSamples(gammas, profile);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s[std::size_t(c)], 0.0f) << toString(profile);
            EXPECT_FLOAT_EQ(s[std::size_t(3 * 1023 + c)], 1.0f) << toString(profile);
        }
    }
    auto neutral = printCurveSamples(gammas, QSConversionProfile::neutral);
    // Warm and clean lab must equal neutral sample for sample; at this level only the technical
    // profile has a curve of its own.
    EXPECT_EQ(printCurveSamples(gammas, QSConversionProfile::warmLab), neutral);
    EXPECT_EQ(printCurveSamples(gammas, QSConversionProfile::cleanLab), neutral);
    auto technical = printCurveSamples(gammas, QSConversionProfile::technical);
    // x = 511/1023 near one half: neutral red uses 0.6, green the override 1.
    const int i = 511;
    const double x = i / 1023.0;
    // The sRGB decoding, written out here so that the expected values do not depend on the
    // engine's own version.
    auto decode = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The neutral curve raises x to the exponent, subtracts the toe of 0.12, rescales by 0.88 so
    // that 1 stays 1, and then decodes to linear light. The technical curve only decodes, so the
    // three different exponents leave no trace in it.
    EXPECT_FLOAT_EQ(neutral[3 * i], float(decode((std::pow(x, 0.6) - 0.12) / 0.88)));
    EXPECT_FLOAT_EQ(neutral[3 * i + 1], float(decode((x - 0.12) / 0.88)));
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(technical[std::size_t(3 * i + c)], float(decode(x)));  // the plain decoding
    // The toe: below 0.12^(1/0.6) the print is black.
    EXPECT_EQ(neutral[3 * 29], 0.0f);
}

TEST(PrintCurves, RendersAHandValue)
{
    // Worked value for 0.5: 0.5^0.6 = 0.65975, then (0.65975 - 0.12) / 0.88 = 0.61336, which
    // decodes to 0.33436. The fused-curve tests below reuse this number.
    Rgba p = renderP3(applyPrintCurves(p3Pixel(greyPixel(0.5f)), std::nullopt, std::nullopt, std::nullopt,
                                       QSConversionProfile::neutral));
    test::expectRgbaNear(p, {0.33436f, 0.33436f, 0.33436f, 1}, 2e-4f);
}

// --- the record forms the chain calls ---------------------------------------------------------

TEST(DensityStageRecords, RecipeAndAnalysisFormsReadTheirFields)
{
    NegativeConversionRecipe recipe;
    RenderImage input = onePixel(greyPixel(0.0039359f));
    // A default recipe has neutral bands, so the input itself comes back. Only after a slider is
    // set does the same call change the pixel.
    EXPECT_TRUE(applyToneBands(input, recipe, ToneBandSpace::linearSRGB, 0.87, 0.35).isSameImage(input));
    recipe.shadows = 100;
    test::expectRgbaNear(renderOne(applyToneBands(input, recipe, ToneBandSpace::linearSRGB, 0.87, 0.35)),
                         greyPixel(0.024515f), 3e-4f);
    // The amounts are positional: shadows, darks, lights, highlights.
    EXPECT_EQ(ToneBandAmounts::of(recipe), (ToneBandAmounts{100, 0, 0, 0}));

    NegativeAutoAnalysis::ChannelPoints red{0.1, 0.8, std::nullopt}, green{0.2, 0.9, 0.5}, blue{0.05, 0.7, 0.7};
    // The gamma overrides must survive the conversion per channel, and red's empty one must stay
    // empty so that it is still told apart from an explicit value.
    EXPECT_EQ(densityEndpoints(red, green, blue), points3({0.1, 0.8, {}}, {0.2, 0.9, 0.5}, {0.05, 0.7, 0.7}));

    ClippedChannelReconstruction plan;
    plan.channel = QSColorChannel::red;
    plan.donor = QSColorChannel::green;
    plan.threshold = 0.4;
    plan.ratio = 1.1;
    // Red at 0.3 is below the threshold of 0.4, so it is replaced by donor times ratio: 0.5 * 1.1
    // = 0.55.
    Rgba p = renderP3(applyClippedChannelReconstruction(p3Pixel({0.3f, 0.5f, 0.2f, 1}), plan));
    test::expectRgbaNear(p, {0.55f, 0.5f, 0.2f, 1}, 2e-5f);
}

// --- tone bands -----------------------------------------------------------------------------

TEST(ToneBands, NeutralAmountsReturnTheSameImage)
{
    RenderImage input = onePixel(greyPixel(0.3f));
    // Neutral amounts must short-circuit in both spaces and for any centre and half-width passed
    // here; the test asks for the same image, not just for equal pixels.
    EXPECT_TRUE(applyToneBands(input, ToneBandAmounts{}, ToneBandSpace::linearSRGB, 0.87, 0.35).isSameImage(input));
    EXPECT_TRUE(applyToneBands(input, ToneBandAmounts{}, ToneBandSpace::linearDisplayP3, 0.95, 0.25).isSameImage(input));
}

TEST(ToneBands, OffsetTable)
{
    struct Row {
        const char* name;
        ToneBandAmounts amounts;
        double e, centre, halfWidth, expected;
    };
    // A band at 100 adds 0.12 at its centre and fades to 0 at its half-width, passing one half
    // midway. Shadows, darks and lights sit at 0.05, 0.28 and 0.72 with a half-width of 0.25. The
    // last two arguments move only the highlights: with centre 0.87 and half-width 0.35, e = 0.5
    // is 0.37 away and gets nothing. Negative amounts subtract, so -50 at the centre gives -0.06.
    const Row rows[] = {
        {"shadows at its centre", {100, 0, 0, 0}, 0.05, 0.95, 0.25, 0.12},
        {"shadows a quarter away", {100, 0, 0, 0}, 0.30, 0.95, 0.25, 0.0},
        {"darks half strength at its centre", {0, -50, 0, 0}, 0.28, 0.95, 0.25, -0.06},
        {"darks half way out", {0, 100, 0, 0}, 0.28 + 0.125, 0.95, 0.25, 0.06},
        {"lights at its centre", {0, 0, 100, 0}, 0.72, 0.95, 0.25, 0.12},
        {"highlights at the caller's centre", {0, 0, 0, 100}, 0.87, 0.87, 0.35, 0.12},
        {"highlights half a half-width out", {0, 0, 0, 100}, 0.87 + 0.175, 0.87, 0.35, 0.06},
        {"highlights beyond its half-width", {0, 0, 0, 100}, 0.5, 0.87, 0.35, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.amounts.offset(row.e, row.centre, row.halfWidth), row.expected, 1e-12) << row.name;
}

TEST(ToneBands, ShadowsRaiseAnEncodedValueByTwelveHundredths)
{
    // Encoded 0.05 (linear 0.0039359) comes out as encoded 0.17 (linear 0.024515).
    RenderImage out = applyToneBands(onePixel(greyPixel(0.0039359f)), {100, 0, 0, 0}, ToneBandSpace::linearSRGB, 0.87, 0.35);
    test::expectRgbaNear(renderOne(out), greyPixel(0.024515f), 3e-4f);
    // Encoded 0.3 is beyond the shadows band.
    const float linear03 = float(std::pow((0.3 + 0.055) / 1.055, 2.4));
    // 0.3 lies exactly 0.25 from the shadows centre of 0.05, where the weight has just reached 0.
    // The pixel still goes through the encode and decode round trip, hence a small tolerance
    // instead of the same-image check.
    RenderImage far = applyToneBands(onePixel(greyPixel(linear03)), {100, 0, 0, 0}, ToneBandSpace::linearSRGB, 0.87, 0.35);
    test::expectRgbaNear(renderOne(far), greyPixel(linear03), 2e-5f);
}

// --- combined curves ------------------------------------------------------------------------

TEST(CombinedCurves, PrintAndToneBandsWithoutBandsIsThePrintCurve)
{
    auto points = points3({0.1, 0.8, {}}, {0.1, 0.8, 0.5}, {0.1, 0.8, 0.7});
    // Without bands only the gammas of the points matter. Their transmittances belong to the
    // density step, so the result must match a print curve built from the gammas alone.
    auto combined = printAndToneBandSamples(points, {});
    auto print = printCurveSamples({std::nullopt, 0.5, 0.7}, QSConversionProfile::neutral);
    ASSERT_EQ(combined.size(), print.size());
    for (std::size_t i = 0; i < print.size(); ++i)
        ASSERT_NEAR(combined[i], print[i], 1e-7) << i;
}

TEST(CombinedCurves, FusedCurveMatchesTheStagesOneByOne)
{
    struct Row {
        const char* name;
        DensityEndpoints points;
        ToneBandAmounts bands;
    };
    const Row rows[] = {
        {"plain", points3({0.1, 0.8, {}}, {0.12, 0.7, {}}, {0.05, 0.6, {}}), {}},
        {"bands and overrides", points3({0.1, 0.8, 0.5}, {0.12, 0.7, 0.7}, {0.05, 0.6, {}}), {40, -30, 20, -60}},
    };
    std::vector<Rgba> pixels;
    // The greys run from denser than every tWhite but blue's (0.06) up to above the green and blue
    // bases (0.75), so clamped and unclamped parts of the curves are both compared.
    for (float t : {0.06f, 0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.75f})
        pixels.push_back(greyPixel(t));
    pixels.push_back({0.2f, 0.4f, 0.15f, 1});
    RenderImage input = imageOf(int(pixels.size()), 1, pixels);
    const PixelRect region{0, 0, int(pixels.size()), 1};
    for (const Row& row : rows) {
        RenderImage fused = applyDensityPrintAndToneBands(input, row.points, row.bands);
        // Pre-saturation 1 is the identity cube: the neutral path with s = 1 equals the fused curve.
        RenderImage staged = applyPrintAndToneBands(
            applyPreSaturation(applyDensityCurves(input, row.points), 1.0), row.points, row.bands);
        // The two paths interpolate their sampled curves at different places, so they agree to
        // 2e-3 and not exactly.
        PixelBuffer a = render(fused, region), b = render(staged, region);
        for (int x = 0; x < region.width; ++x)
            test::expectRgbaNear(test::pixelAt(a, x, 0), test::pixelAt(b, x, 0), 2e-3f);
    }
}

TEST(CombinedCurves, FusedCurveHandValue)
{
    // t = √0.08 is density 0.5 for (0.1, 0.8); the print of 0.5 with exponent 0.6 is 0.33436.
    RenderImage out = applyDensityPrintAndToneBands(p3Pixel(greyPixel(float(std::sqrt(0.08)))), uniformPoints(0.1, 0.8), {});
    test::expectRgbaNear(renderP3(out), greyPixel(0.33436f), 1e-3f);
}

TEST(CombinedCurves, OrangeBaseNegativeBecomesANeutralPositive)
{
    // A colour negative with an orange base: each channel has its own base and white, one
    // decade of density apart. A patch half a decade above the base in every channel is a
    // neutral mid grey of the scene; the base is black, the densest patch white.
    const double base[3] = {0.8, 0.5, 0.3};
    auto points = points3({base[0] / 10, base[0], {}}, {base[1] / 10, base[1], {}}, {base[2] / 10, base[2], {}});
    // Scales the base by 10^-decades in all channels. For 0.5 decades blue is 0.3 * 0.3162 =
    // 0.0949, and log10(0.3 / 0.0949) over its one-decade range gives density 0.5, the same as red
    // and green.
    auto at = [&](double decades) {
        const double k = std::pow(10.0, -decades);
        return Rgba{float(base[0] * k), float(base[1] * k), float(base[2] * k), 1};
    };
    RenderImage negative = colorMatchedToWorkingSpace(imageOf(3, 1, {at(0), at(0.5), at(1)}), NamedColorSpace::linearDisplayP3);
    PixelBuffer out = render(colorMatchedFromWorkingSpace(applyDensityPrintAndToneBands(negative, points, {}),
                                                          NamedColorSpace::linearDisplayP3),
                             {0, 0, 3, 1});
    test::expectRgbaNear(test::pixelAt(out, 0, 0), greyPixel(0), 1e-4f);
    test::expectRgbaNear(test::pixelAt(out, 1, 0), greyPixel(0.33436f), 1e-3f);
    // Near x = 0.03 the 1024 samples are 0.001 apart on a steep logarithm: the linear
    // interpolation between them falls short of 1 by a few thousandths.
    test::expectRgbaNear(test::pixelAt(out, 2, 0), greyPixel(1), 6e-3f);
}

// --- properties over every density stage ----------------------------------------------------

struct StageCase {
    // Goes into the failure messages, and the finite-output test also compares it to skip one
    // stage, so a renamed entry must be renamed there too.
    std::string name;
    std::function<RenderImage(const RenderImage&)> build;
};

std::vector<StageCase> densityStages()
{
    // Equal points and gammas for the three channels are what make the grey test valid: separate
    // points per channel would tint a grey on purpose.
    const DensityEndpoints points = uniformPoints(0.1, 0.8, 0.55);
    const ToneBandAmounts bands{30, -20, 25, -40};
    return {
        {"density curves", [=](const RenderImage& i) { return applyDensityCurves(i, points); }},
        {"pre-saturation 0.7", [](const RenderImage& i) { return applyPreSaturation(i, 0.7); }},
        {"pre-saturation 1.3", [](const RenderImage& i) { return applyPreSaturation(i, 1.3); }},
        {"print neutral", [](const RenderImage& i) {
             return applyPrintCurves(i, 0.55, 0.55, 0.55, QSConversionProfile::neutral);
         }},
        {"print technical", [](const RenderImage& i) {
             return applyPrintCurves(i, {}, {}, {}, QSConversionProfile::technical);
         }},
        {"tone bands sRGB", [=](const RenderImage& i) {
             return applyToneBands(i, bands, ToneBandSpace::linearSRGB, 0.87, 0.35);
         }},
        {"tone bands P3", [=](const RenderImage& i) {
             return applyToneBands(i, bands, ToneBandSpace::linearDisplayP3, 0.95, 0.25);
         }},
        {"print and tone bands", [=](const RenderImage& i) { return applyPrintAndToneBands(i, points, bands); }},
        {"density, print and tone bands",
         [=](const RenderImage& i) { return applyDensityPrintAndToneBands(i, points, bands); }},
    };
}

TEST(DensityStageProperties, GreyStaysGrey)
{
    std::vector<Rgba> greys;
    for (float v : {0.0f, 0.02f, 0.1f, 0.3f, 0.5f, 0.8f, 1.0f})
        greys.push_back(greyPixel(v));
    RenderImage input = imageOf(int(greys.size()), 1, greys);
    for (const StageCase& stage : densityStages()) {
        PixelBuffer out = render(stage.build(input), {0, 0, int(greys.size()), 1});
        for (int x = 0; x < int(greys.size()); ++x) {
            Rgba p = test::pixelAt(out, x, 0);
            // Only equality between channels is tested, with green as the reference; the
            // brightness may change freely from stage to stage.
            EXPECT_NEAR(p.r, p.g, 2e-5) << stage.name << " at " << x;
            EXPECT_NEAR(p.b, p.g, 2e-5) << stage.name << " at " << x;
            EXPECT_FLOAT_EQ(p.a, 1.0f) << stage.name;
        }
    }
}

TEST(DensityStageProperties, OutputStaysFiniteForExtremeInput)
{
    // Black, negative, huge, mixed-sign and NaN values; the first and last kinds hit the logarithm
    // and the clamps where plain arithmetic would give infinities or NaN.
    const std::vector<Rgba> pixels{greyPixel(0), greyPixel(-1), greyPixel(1e30f), {1e30f, -1e30f, 0.5f, 1}, greyPixel(inversionNaN), {inversionNaN, 0.5f, 2, 1}};
    RenderImage input = imageOf(int(pixels.size()), 1, pixels);
    for (const StageCase& stage : densityStages()) {
        PixelBuffer out = render(stage.build(input), {0, 0, int(pixels.size()), 1});
        for (int x = 0; x < int(pixels.size()); ++x) {
            Rgba p = test::pixelAt(out, x, 0);
            // The matrix of pre-saturation below 1 carries NaN through as every colour matrix
            // does; in the chain it only ever follows the density curves, which never give NaN.
            const bool nanInput = std::isnan(pixels[std::size_t(x)].r);
            // Both NaN pixels hold NaN in red, so testing red finds them; a NaN placed only in
            // green or blue would not be skipped. Pre-saturation 1.3 is not exempt and must give
            // finite output even for NaN.
            if (nanInput && stage.name == "pre-saturation 0.7")
                continue;
            EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a))
                << stage.name << " at " << x;
        }
    }
}

// --- clipped-channel reconstruction ---------------------------------------------------------

TEST(ClippedChannelReconstructionStage, RebuildsOnlyTheClippedChannelAndCounts)
{
    // The count is shared by the whole process and other tests also raise it, so only the
    // difference from this value means anything.
    const auto before = CoreImageConversionEngine::clippedChannelStageEngagementCount();
    // With a threshold of 0.4 the three reds cover the cases: 0.3 is below it and is rebuilt as
    // 1.1 * 0.5 = 0.55, 0.85 is past twice the threshold (0.8) and stays, and 0.6 falls between.
    // Green and blue must come through unchanged.
    RenderImage input = colorMatchedToWorkingSpace(imageOf(3, 1, {{0.3f, 0.5f, 0.2f, 1}, {0.85f, 0.5f, 0.2f, 1},
                                                                  {0.6f, 0.5f, 0.2f, 1}}),
                                                   NamedColorSpace::linearDisplayP3);
    RenderImage out = applyClippedChannelReconstruction(input, 0, 1, 0.4, 1.1);
    // Checked before anything is rendered: the count goes up when the stage is applied to an
    // image, not when pixels are computed.
    EXPECT_EQ(CoreImageConversionEngine::clippedChannelStageEngagementCount(), before + 1);
    PixelBuffer p = render(colorMatchedFromWorkingSpace(out, NamedColorSpace::linearDisplayP3), {0, 0, 3, 1});
    test::expectRgbaNear(test::pixelAt(p, 0, 0), {0.55f, 0.5f, 0.2f, 1}, 2e-5f);
    test::expectRgbaNear(test::pixelAt(p, 1, 0), {0.85f, 0.5f, 0.2f, 1}, 2e-5f);
    // 0.6 is half-way between one and two thresholds: the even blend of 0.55 and 0.6.
    test::expectRgbaNear(test::pixelAt(p, 2, 0), {0.575f, 0.5f, 0.2f, 1}, 2e-5f);
    // The result is dropped on purpose, as applying the stage to another channel is enough to
    // raise the count.
    applyClippedChannelReconstruction(input, 2, 1, 0.1, 0.5);
    EXPECT_EQ(CoreImageConversionEngine::clippedChannelStageEngagementCount(), before + 2);
}

TEST(ClippedChannelReconstructionStage, RefusesAChannelItCannotSelect)
{
    RenderImage input = onePixel(greyPixel(0.5f));
    // Valid channel indices are 0 to 2. One pair breaks the channel and the other the donor, so
    // both must be checked.
    for (auto [channel, donor] : {std::pair{3, 1}, std::pair{0, -1}}) {
        try {
            // The error has to come from this call itself, since nothing is rendered here.
            // Reaching the next line means it was accepted, which counts as a failure.
            applyClippedChannelReconstruction(input, channel, donor, 0.4, 1.1);
            ADD_FAILURE() << "no error for " << channel << ", " << donor;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.errorCase(), EngineError::Case::renderFailed);
        }
    }
    // A NaN threshold is handled differently from a bad index: no error, and the input image comes
    // back as it was.
    EXPECT_TRUE(applyClippedChannelReconstruction(input, 0, 1, std::nan(""), 1.1).isSameImage(input));
}

}  // namespace
}  // namespace brisane
