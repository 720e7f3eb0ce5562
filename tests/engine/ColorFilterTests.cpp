/*
 * Checks the engine's colour filters by rendering tiny images through them and comparing the
 * pixels with values worked out by hand. Plain cases sit in tables of filter, input pixel and
 * expected pixel, run by one shared loop. Pixels hold premultiplied colour, so cases with alpha
 * below 1 also show whether a filter divides alpha out before its arithmetic and multiplies it
 * back. Where one pixel cannot show the behaviour, whole rows or regions are rendered, to compare
 * grouped with single pixels or bands with a formula. The tests share no state and need no order.
 */
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/filters/ColorClamp.h"
#include "Brisane/engine/filters/ColorControls.h"
#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/filters/ColorCurves.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/ColorPolynomial.h"
#include "Brisane/engine/filters/ColorPosterize.h"
#include "Brisane/engine/filters/Compositing.h"
#include "Brisane/engine/filters/ExposureAdjust.h"
#include "Brisane/engine/filters/GammaAdjust.h"
#include "Brisane/engine/filters/Gradients.h"
#include "Brisane/engine/filters/SRGBToneCurves.h"
#include "Brisane/engine/filters/TemperatureAndTint.h"
#include "Brisane/engine/filters/Vibrance.h"

namespace brisane {
namespace {

using test::onePixel;
using test::renderOne;

// One row of a case table. Input and expected are both premultiplied: straight grey 0.5 at alpha
// 0.5 is written 0.25, 0.25, 0.25, 0.5.
struct PixelCase {
    std::string name;
    std::function<RenderImage(const RenderImage&)> filter;
    Rgba input;
    Rgba expected;
    // Allowed difference per component. Rows that omit it get 1e-5; a row whose expected values
    // are rounded to four decimals needs more, and 0 demands the exact input back.
    float tolerance = 1e-5f;
};

// Renders each input as an image of its own. The trace puts the case's name into a failure
// message, which would otherwise point at the same line for every row.
void runCases(const std::vector<PixelCase>& cases)
{
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRgbaNear(renderOne(c.filter(onePixel(c.input))), c.expected, c.tolerance);
    }
}

TEST(ColorFilters, pointFiltersGiveHandComputedValues)
{
    // Each row holds the weights of the input's red, green, blue and alpha for one output channel.
    // For (0.5, 0.25, 1) red is 0.5 + 0.25 + 0.1 = 0.85, green 2 × 0.25 = 0.5 and blue 0.5 × 1 =
    // 0.5; the alpha row keeps its default, so alpha stays 1.
    ColorMatrix mix;
    mix.red = {1, 1, 0, 0};
    mix.green = {0, 2, 0, 0};
    mix.blue = {0, 0, 0.5f, 0};
    mix.bias = {0.1f, 0, 0, 0};
    ColorMatrix opaque;  // the presence stage's "×2, alpha 1" repair of a sum of two opaque images
    opaque.red = {2, 0, 0, 0};
    opaque.green = {0, 2, 0, 0};
    opaque.blue = {0, 0, 2, 0};
    // With no weight on the incoming alpha, the bias alone sets it to 1. The input (0.2, 0.2, 0.2,
    // 2) is 0.1 in straight colour, doubled to 0.2, and multiplying by the new alpha 1 leaves 0.2.
    opaque.alpha = {0, 0, 0, 0};
    opaque.bias = {0, 0, 0, 1};
    // Coefficients run from the constant term to the cube. At 0.5 red gives 0.1 + 2 × 0.5 = 1.1,
    // green 0.5² = 0.25 and blue 0.5³ = 0.125.
    ColorPolynomial poly;
    poly.red = {0.1f, 2, 0, 0};
    poly.green = {0, 0, 1, 0};
    poly.blue = {0, 0, 0, 1};
    // Some rows worth tracing: inverting 0.1 at alpha 0.5 means straight 0.2, inverted 0.8,
    // premultiplied 0.4. Exposure is a plain gain, so it scales premultiplied values directly and
    // leaves alpha alone. Posterizing 0.3 to 3 levels rounds 0.3 × 2 = 0.6 to 1 and divides by 2,
    // giving 0.5; with 2 levels the step lies at 0.5, which itself goes up. Odd extension mirrors
    // a curve through zero, so −0.5 under gamma 2 becomes −0.25 and not NaN or +0.25.
    runCases({
        {"matrix mixes straight channels and adds the bias", [&](auto i) { return colorMatrix(i, mix); },
         {0.5f, 0.25f, 1, 1}, {0.85f, 0.5f, 0.5f, 1}},
        {"matrix works on straight colour and premultiplies by the new alpha",
         [&](auto i) { ColorMatrix m; m.bias = {0, 0, 0, 0.5f}; return colorMatrix(i, m); },
         {0.25f, 0.25f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {"matrix restores a sum carrying alpha 2", [&](auto i) { return colorMatrix(i, opaque); },
         {0.2f, 0.2f, 0.2f, 2}, {0.2f, 0.2f, 0.2f, 1}},
        {"clamp to 0…1", [](auto i) { return colorClamp(i, {0, 0, 0, 0}, {1, 1, 1, 1}); },
         {-0.5f, 0.5f, 2, 1}, {0, 0.5f, 1, 1}},
        {"clamp turns NaN into the minimum", [](auto i) { return colorClamp(i, {0, 0, 0, 0}, {1e9f, 1e9f, 1e9f, 1}); },
         {NAN, 3, -1, 1}, {0, 3, 0, 1}},
        {"gamma 2, odd-extended", [](auto i) { return gammaAdjust(i, 2); }, {0.5f, -0.5f, 4, 1}, {0.25f, -0.25f, 16, 1}},
        {"exposure +1 doubles", [](auto i) { return exposureAdjust(i, 1); }, {0.25f, 2, -0.5f, 1}, {0.5f, 4, -1, 1}},
        {"exposure −2 quarters premultiplied values", [](auto i) { return exposureAdjust(i, -2); },
         {0.4f, 0.2f, 0.1f, 0.5f}, {0.1f, 0.05f, 0.025f, 0.5f}},
        {"invert", [](auto i) { return colorInvert(i); }, {0.2f, 1.5f, 0, 1}, {0.8f, -0.5f, 1, 1}},
        {"invert works on straight colour", [](auto i) { return colorInvert(i); },
         {0.1f, 0.1f, 0.1f, 0.5f}, {0.4f, 0.4f, 0.4f, 0.5f}},
        {"polynomial per channel", [&](auto i) { return colorPolynomial(i, poly); },
         {0.5f, 0.5f, 0.5f, 1}, {1.1f, 0.25f, 0.125f, 1}},
        {"linear to sRGB", [](auto i) { return linearToSRGBToneCurve(i); },
         {0.5f, 0.001f, -0.5f, 1}, {0.735357f, 0.01292f, -0.735357f, 1}},
        {"sRGB to linear", [](auto i) { return sRGBToneCurveToLinear(i); },
         {0.5f, 0.75f, 0.04f, 1}, {0.214041f, 0.522522f, 0.04f / 12.92f, 1}},
        {"into linear Display P3", [](auto i) { return colorMatchedFromWorkingSpace(i, NamedColorSpace::linearDisplayP3); },
         {1, 0, 0, 1}, {0.8225f, 0.0332f, 0.0171f, 1}, 2e-4f},
        {"from sRGB-encoded", [](auto i) { return colorMatchedToWorkingSpace(i, NamedColorSpace::sRGB); },
         {0.5f, 0.5f, 0.5f, 1}, {0.214041f, 0.214041f, 0.214041f, 1}},
        {"posterize 2 levels below the threshold", [](auto i) { return colorPosterize(i, 2); },
         {0.49f, 0.5f, 0.5f - 0.000002f, 1}, {0, 1, 0, 1}},
        {"posterize 3 levels, clamped and NaN", [](auto i) { return colorPosterize(i, 3); },
         {0.3f, 1.5f, NAN, 1}, {0.5f, 1, 0, 1}},
        {"minimum component", [](auto i) { return minimumComponent(i); }, {0.3f, 0.1f, 0.7f, 1}, {0.1f, 0.1f, 0.1f, 1}},
        {"maximum component", [](auto i) { return maximumComponent(i); }, {0.3f, 0.1f, 0.7f, 1}, {0.7f, 0.7f, 0.7f, 1}},
    });
}

TEST(ColorFilters, colorControlsActOnEncodedValues)
{
    const float mid = 0.214041f;  // sRGB-encoded 0.5
    // The settings are saturation, brightness, contrast, in that order. Contrast 2 maps encoded
    // 0.75 to (0.75 − 0.5) × 2 + 0.5 = 1; brightness 0.1 lifts encoded 0.5 to 0.6, which decodes
    // to 0.318547. Saturation 0 turns pure red into its encoded luma 0.2126, decoded 0.0371673;
    // luma taken from linear values would give 0.2126 instead. Neutral settings must match
    // exactly, since a round trip through the encoding could change the last bits.
    runCases({
        {"contrast pivots on encoded 0.5", [](auto i) { return colorControls(i, {1, 0, 2}); }, {mid, mid, mid, 1}, {mid, mid, mid, 1}},
        {"contrast 2 sends encoded 0.75 to 1", [](auto i) { return colorControls(i, {1, 0, 2}); },
         {0.522522f, 0.522522f, 0.522522f, 1}, {1, 1, 1, 1}},
        {"brightness adds to the encoded value", [](auto i) { return colorControls(i, {1, 0.1, 1}); },
         {mid, mid, mid, 1}, {0.318547f, 0.318547f, 0.318547f, 1}},
        {"saturation 0 gives the encoded luma", [](auto i) { return colorControls(i, {0, 0, 1}); },
         {1, 0, 0, 1}, {0.0371673f, 0.0371673f, 0.0371673f, 1}},
        {"grey stays grey under saturation", [](auto i) { return colorControls(i, {1.7, 0, 1}); },
         {0.3f, 0.3f, 0.3f, 1}, {0.3f, 0.3f, 0.3f, 1}},
        {"neutral settings return the input", [](auto i) { return colorControls(i, {1, 0, 1}); },
         {0.3f, 0.6f, 0.9f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0},
    });
}

TEST(ColorFilters, vibranceMovesWeakColoursMoreThanStrongOnes)
{
    // The expected values scale each channel's distance from luma by 1 + amount × (1 −
    // saturation), with saturation as (max − min) / max. For (0.5, 0.4, 0.4) that is 0.1 / 0.5 =
    // 0.2 and the luma is 0.42126, so amount 1 gives a factor of 1.8 and red 0.42126 + 0.07874 ×
    // 1.8 = 0.562992. Amount −1 gives 0.2. Pure red has saturation 1 and so a factor of 1; grey
    // has no distance to scale.
    runCases({
        {"weak colour gains saturation", [](auto i) { return vibrance(i, 1); }, {0.5f, 0.4f, 0.4f, 1}, {0.562992f, 0.382992f, 0.382992f, 1}},
        {"saturated colour is kept", [](auto i) { return vibrance(i, 1); }, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"grey is kept", [](auto i) { return vibrance(i, -0.8); }, {0.4f, 0.4f, 0.4f, 1}, {0.4f, 0.4f, 0.4f, 1}},
        {"amount −1 on a weak colour gives nearly grey", [](auto i) { return vibrance(i, -1); },
         {0.5f, 0.4f, 0.4f, 1}, {0.42126f + 0.07874f * 0.2f, 0.42126f - 0.02126f * 0.2f, 0.42126f - 0.02126f * 0.2f, 1}},
    });
}

TEST(ColorFilters, temperatureAndTintIsIdentityAtTheNeutralAndWarmsForPositiveTemperature)
{
    // Compared without tolerance: sliders at zero must yield the identity itself, not a matrix
    // that is merely close to it.
    EXPECT_EQ(temperatureAndTintMatrix({6500, 0}, temperatureAndTintTarget(0, 0)), Matrix3::identity());
    // Sends mid grey through the matrix for the given sliders, so that any difference between the
    // resulting channels is the cast the sliders add.
    auto through = [](double temperature, double tint) {
        return applyTemperatureAndTintMatrix(temperatureAndTintMatrix({6500, 0}, temperatureAndTintTarget(temperature, tint)),
                                             {0.5, 0.5, 0.5});
    };
    auto warm = through(40, 0);
    // The margin asks for a visible shift; a bare comparison would also pass on rounding noise.
    EXPECT_GT(warm[0], warm[2] + 0.05);
    auto cool = through(-40, 0);
    EXPECT_GT(cool[2], cool[0] + 0.05);
    auto magenta = through(0, 40);
    // Tint moves green against the mean of red and blue, so that a warm or cool remainder in those
    // two does not decide the result.
    EXPECT_LT(magenta[1], (magenta[0] + magenta[2]) / 2 - 0.01);
    auto green = through(0, -40);
    EXPECT_GT(green[1], (green[0] + green[2]) / 2 + 0.01);
    // Grey takes on the target white: 4000 K on the Planckian locus is near xy (0.3805, 0.3768);
    // the neutral 6500 K white is itself a little off D65, hence the tolerance.
    auto w = through(100, 0);
    // Chromaticity divides X and Y by X + Y + Z, which cancels brightness: only the colour of the
    // grey is compared with the target white, not how light the matrix makes it.
    Matrix3 toXYZ = colorspace::rgbToXYZ(NamedColorSpace::linearSRGB);
    auto xyz = toXYZ * w;
    double sum = xyz[0] + xyz[1] + xyz[2];
    EXPECT_NEAR(xyz[0] / sum, 0.3805, 0.01);
    EXPECT_NEAR(xyz[1] / sum, 0.3768, 0.01);
    // The render stage applies the same matrix.
    Rgba rendered = renderOne(temperatureAndTint(onePixel({0.5f, 0.5f, 0.5f, 1}), {6500, 0}, temperatureAndTintTarget(40, 0)));
    test::expectRgbaNear(rendered, {float(warm[0]), float(warm[1]), float(warm[2]), 1}, 1e-5f);
    // Non-finite whites change nothing.
    EXPECT_EQ(temperatureAndTintMatrix({6500, 0}, {NAN, 0}), Matrix3::identity());
}

TEST(ColorFilters, curvesInterpolateSamplesInTheirColourSpace)
{
    ColorCurves curves;
    // Three evenly spaced samples, at 0, 0.5 and 1, each a red, green, blue triple. Input 0.25
    // lies halfway between the first two: red (0 + 0.2) / 2 = 0.1, green (1 + 0.5) / 2 = 0.75.
    // Blue returns its input.
    curves.samples = {0, 1, 0, 0.2f, 0.5f, 0.5f, 1, 0, 1};  // red rises, green falls, blue straight
    RenderImage linear = colorCurves(onePixel({0.25f, 0.25f, 0.75f, 1}), curves);
    test::expectRgbaNear(renderOne(linear), {0.1f, 0.75f, 0.75f, 1}, 1e-6f);
    // Inputs beyond the table take its end samples and are not extrapolated: red 2 reads the last
    // sample, 1, and green −1 the first, also 1.
    RenderImage beyond = colorCurves(onePixel({2, -1, 1, 1}), curves);
    test::expectRgbaNear(renderOne(beyond), {1, 1, 1, 1}, 1e-6f);
    curves.space = NamedColorSpace::sRGB;  // linear 0.214 is encoded 0.5: red sample 0.2 (encoded)
    // Encoded 0.5 hits the middle sample exactly. Its red 0.2 is an encoded value too and decodes
    // to 0.0331048, while green and blue 0.5 decode back to the input.
    RenderImage encoded = colorCurves(onePixel({0.214041f, 0.214041f, 0.214041f, 1}), curves);
    test::expectRgbaNear(renderOne(encoded), {0.0331048f, 0.214041f, 0.214041f, 1}, 2e-5f);
    ColorCurves tooShort;
    // Three floats are a single sample, which leaves nothing to interpolate between, so the filter
    // hands back its source image.
    tooShort.samples = {0.5f, 0.5f, 0.5f};
    RenderImage source = onePixel({0.3f, 0.3f, 0.3f, 1});
    EXPECT_TRUE(colorCurves(source, tooShort).isSameImage(source));
}

TEST(ColorFilters, cubeReadsRedFastestAndInterpolatesTrilinearly)
{
    // A 2 × 2 × 2 cube that swaps red and green: the entry at lattice (r, g, b) is (g, r, b).
    auto entries = std::make_shared<std::vector<float>>();
    // Red must be the innermost loop, since the lookup expects entry (r, g, b) at index r + 2 × (g
    // + 2 × b), four floats each. Swapping two channels makes a wrong order show up in the result.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                entries->insert(entries->end(), {float(g), float(r), float(b), 1});
    ColorCube cube{2, entries, NamedColorSpace::linearSRGB};
    test::expectRgbaNear(renderOne(colorCube(onePixel({0.3f, 0.6f, 0.9f, 1}), cube)), {0.6f, 0.3f, 0.9f, 1}, 1e-6f);
    // Straight colour is (3, NaN, −2), brought into the cube's domain as (1, 0, 0). The swap gives
    // (0, 1, 0), and multiplying by alpha 0.5 gives green 0.5.
    test::expectRgbaNear(renderOne(colorCube(onePixel({1.5f, NAN, -1, 0.5f}), cube)), {0, 0.5f, 0, 0.5f}, 1e-6f);
    RenderImage source = onePixel({0.3f, 0.3f, 0.3f, 1});
    // A size of 3 needs 27 entries, or 108 floats, but the vector holds 32. A cube whose size and
    // data disagree leaves the image untouched.
    EXPECT_TRUE(colorCube(source, ColorCube{3, entries, NamedColorSpace::linearSRGB}).isSameImage(source));
}

TEST(ColorFilters, aSampledCubeHoldsEachLatticePointsColourRedFastest)
{
    // A colour function that tells every index apart, sampled on a lattice whose planes are
    // taken by several threads: entry after entry as one loop over blue, green, red gives them.
    const int n = 17;
    // Captures nothing and changes nothing, so several threads may call it at once. The terms
    // differ per index, so an entry written to the wrong place differs from the expected one.
    auto colorAt = [](int r, int g, int b) {
        return std::array<double, 3>{r + 0.01 * g, std::sqrt(double(g) + b), 1.0 / (1 + r + 2 * b)};
    };
    const auto entries = sampledCubeEntries(n, colorAt);
    std::vector<float> expected;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const std::array<double, 3> c = colorAt(r, g, b);
                expected.insert(expected.end(), {float(c[0]), float(c[1]), float(c[2]), 1.0f});
            }
    // Exact equality over 17³ = 4913 entries of four floats: the doubles are narrowed to float
    // once on either side, and alpha is 1.
    EXPECT_EQ(*entries, expected);
}

TEST(ColorFilters, compositingOperatorsWorkOnPremultipliedComponents)
{
    // The source is half covered and the backdrop opaque, so an operator that ignores alpha or
    // premultiplies again gives other numbers.
    RenderImage s = onePixel({0.2f, 0.6f, 0.5f, 0.5f});
    RenderImage d = onePixel({0.4f, 0.3f, 0.1f, 1});
    // Alpha adds up like the colours and is not clamped, giving 1.5.
    test::expectRgbaNear(renderOne(additionCompositing(s, d)), {0.6f, 0.9f, 0.6f, 1.5f}, 1e-6f);
    test::expectRgbaNear(renderOne(multiplyCompositing(s, d)), {0.08f, 0.18f, 0.05f, 0.5f}, 1e-6f);
    test::expectRgbaNear(renderOne(minimumCompositing(s, d)), {0.2f, 0.3f, 0.1f, 0.5f}, 1e-6f);
    test::expectRgbaNear(renderOne(maximumCompositing(s, d)), {0.4f, 0.6f, 0.5f, 1}, 1e-6f);
    // Source plus backdrop × (1 − source alpha): red 0.2 + 0.4 × 0.5 = 0.4, alpha 0.5 + 1 × 0.5 =
    // 1.
    test::expectRgbaNear(renderOne(sourceOverCompositing(s, d)), {0.4f, 0.75f, 0.55f, 1}, 1e-6f);
    // The extent is the union: outside one image the other shows against transparency.
    RenderImage far = test::imageOf(1, 1, {{1, 1, 1, 1}}, 3, 0);
    RenderImage sum = additionCompositing(s, far);
    EXPECT_EQ(sum.extent(), (PixelRect{0, 0, 4, 1}));
    test::expectRgbaNear(renderOne(sum, 3, 0), {1, 1, 1, 1}, 0);
}

TEST(ColorFilters, blendModesOfOpaqueImages)
{
    RenderImage background = onePixel({0.2f, 0.4f, 0.6f, 1});
    // The case's input is the top image and the captured background lies below. Luminosity uses
    // weights 0.3, 0.59 and 0.11, so the background has 0.06 + 0.236 + 0.066 = 0.362; white adds 1
    // − 0.362 = 0.638 to each channel, giving 0.838, 1.038 and 1.238. Black would push red to
    // −0.162, and clipping towards luminosity 0 takes every channel to 0.
    runCases({
        {"multiply", [&](auto i) { return multiplyBlendMode(i, background); }, {0.5f, 0.5f, 2, 1}, {0.1f, 0.2f, 1.2f, 1}},
        {"divide background by input, 0 where the input is 0", [&](auto i) { return divideBlendMode(i, background); },
         {0.4f, 0, 2, 1}, {0.5f, 0, 0.3f, 1}},
        {"luminosity of white on a colour keeps highlights above 1", [&](auto i) { return luminosityBlendMode(i, background); },
         {1, 1, 1, 1}, {0.838f, 1.038f, 1.238f, 1}},
        {"luminosity of black clips the backdrop's colour to black", [&](auto i) { return luminosityBlendMode(i, background); },
         {0, 0, 0, 1}, {0, 0, 0, 1}},
    });
    // Blend with mask: 0.25 of the input over the background, alpha included.
    RenderImage mask = onePixel({0.25f, 0.25f, 0.25f, 1});
    // Green is 0.25 × 1 + 0.75 × 0.4 = 0.55 and alpha 0.25 × 1 + 0.75 × 0.6 = 0.7.
    test::expectRgbaNear(renderOne(blendWithMask(onePixel({1, 1, 1, 1}), onePixel({0, 0.4f, 0, 0.6f}), mask)),
                         {0.25f, 0.55f, 0.25f, 0.7f}, 1e-6f);
    // A NaN mask counts as 0, so the background comes through exactly.
    test::expectRgbaNear(renderOne(blendWithMask(onePixel({1, 1, 1, 1}), background, onePixel({NAN, NAN, NAN, 1}))),
                         {0.2f, 0.4f, 0.6f, 1}, 0);
}

TEST(ColorFilters, gradientsAtPixelCentres)
{
    const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
    RenderImage linear = smoothLinearGradient(0, 0, 10, 0, white, black);
    EXPECT_TRUE(linear.extent().isInfinite());
    // x centre 4.5: t = 0.45, smoothstep 0.42525.
    test::expectRgbaNear(renderOne(linear, 4, 7), {0.57475f, 0.57475f, 0.57475f, 1}, 1e-5f);
    // Centres at −2.5 and 12.5 lie beyond the ends, where the end colours continue unchanged.
    test::expectRgbaNear(renderOne(linear, -3, 0), white, 0);
    test::expectRgbaNear(renderOne(linear, 12, 0), black, 0);
    // Along either axis and slanted, every pixel of a region rendered in bands: the smoothstep of
    // its centre's position along the gradient.
    struct Slope {
        const char* name;
        double x1, y1;
    };
    for (const Slope slope : {Slope{"across", 10, 0}, Slope{"down", 0, 10}, Slope{"slanted", 6, 8}}) {
        SCOPED_TRACE(slope.name);
        const RenderImage gradient = smoothLinearGradient(0, 0, slope.x1, slope.y1, white, black);
        // Reaches past both ends of each gradient, so the clamped parts are compared as well as
        // the ramp.
        const PixelRect region{-2, -3, 15, 16};
        // Three threads and bands of two rows split the sixteen rows into eight bands; a gradient
        // that counted rows from its band's start would fail here.
        const PixelBuffer pixels = render(gradient, region, RenderSettings{3, 2, nullptr});
        for (int y = region.y; y < region.maxY(); ++y)
            for (int x = region.x; x < region.maxX(); ++x) {
                // Projects the pixel centre onto the gradient's direction. The divisor 100 is the
                // squared length of each slope (10², and 6² + 8²), so a new slope must also have
                // length 10.
                const double along = ((x + 0.5) * slope.x1 + (y + 0.5) * slope.y1) / 100;
                const double t = std::clamp(along, 0.0, 1.0);
                const float v = 1 - float(t * t * (3 - 2 * t));
                test::expectRgbaNear(test::pixelAt(pixels, x, y), {v, v, v, 1}, 1e-6f);
            }
    }
    // Unlike the linear gradient, the ramp between the two radii is straight, without a
    // smoothstep.
    RenderImage radial = radialGradient(0, 0, 2, 6, white, black);
    // Centre (3.5, 0.5) lies 3.5355 from the origin: t = 0.38388.
    float v = 1 - float((std::hypot(3.5, 0.5) - 2) / 4);
    test::expectRgbaNear(renderOne(radial, 3, 0), {v, v, v, 1}, 1e-5f);
    test::expectRgbaNear(renderOne(radial, 0, 0), white, 0);
    test::expectRgbaNear(renderOne(radial, 9, 0), black, 0);
    // Equal radii leave a ramp of zero width, where (distance − 2) / width has no value. The
    // result must be a hard edge: the centre at distance 1.58 is white, the one at 2.55 black.
    RenderImage hard = radialGradient(0, 0, 2, 2, white, black);
    test::expectRgbaNear(renderOne(hard, 1, 0), white, 0);
    test::expectRgbaNear(renderOne(hard, 2, 0), black, 0);
}

// The colour stages work on four pixels at a time where a row has them and pixel by pixel
// elsewhere: a pixel must come out with the same bits either way, whatever its neighbours are
// (opaque, partly covered, uncovered, out of range, in the curves' toes, beyond their tables).
TEST(ColorFilters, aPixelGetsTheSameBitsInARowAsAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Sixteen pixels make four full groups of four. Ordinary, partly covered and non-finite pixels
    // share groups, so a shortcut taken for a whole group because of one member would show in its
    // neighbours.
    const std::vector<Rgba> row = {
        {0, 0, 0, 1},          {1, 1, 1, 1},          {0.5f, 0.2f, 0.1f, 1},      {0.73f, 0.31f, 0.052f, 1},
        {-0.3f, 0.002f, 1e-9f, 1}, {2.5f, -1, 0.7f, 1}, {0.0031308f, 0.04045f, 0.0031309f, 1}, {300, 1e-30f, 3e-8f, 1},
        {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 0}, {0.2f, 0.3f, 0.1f, -0.5f}, {0.05f, 0.6f, 0.9f, 0.999f},
        {nan, 0.5f, 0.5f, 1},  {inf, -inf, 0.3f, 1},  {0.6f, 0.6f, 0.6f, nan},    {0.25f, 0.5f, 0.75f, 1},
    };
    ColorCurves curves;
    curves.samples = {0, 1, 0, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.8f, 1, 0, 1};
    // A 3³ cube that bends every channel and lowers alpha towards white.
    auto entries = std::make_shared<std::vector<float>>();
    // Alpha falls from 1 at black to 1 − 0.1 × 6 = 0.4 at white, so the lookup also has to
    // interpolate alpha and premultiply by it.
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                entries->insert(entries->end(), {float(r * r) / 4, 0.5f * float(g) + 0.1f * float(b), float(2 - b) / 2,
                                                 1 - 0.1f * float(r + g + b)});
    std::vector<std::pair<std::string, std::function<RenderImage(const RenderImage&)>>> stages;
    for (NamedColorSpace space : {NamedColorSpace::linearSRGB, NamedColorSpace::sRGB, NamedColorSpace::displayP3,
                                  NamedColorSpace::linearDisplayP3, NamedColorSpace::grayGamma22, NamedColorSpace::linearGray}) {
        const std::string name = std::to_string(int(space));
        // Captures by value, because the stages run after this loop has ended; the captured curves
        // are const, hence the copy that receives the space.
        stages.emplace_back("curves in space " + name, [curves, space](const RenderImage& i) {
            ColorCurves inSpace = curves;
            inSpace.space = space;
            return colorCurves(i, inSpace);
        });
        stages.emplace_back("cube in space " + name, [entries, space](const RenderImage& i) {
            return colorCube(i, ColorCube{3, entries, space});
        });
        stages.emplace_back("match into space " + name, [space](const RenderImage& i) { return colorMatchedFromWorkingSpace(i, space); });
        stages.emplace_back("match from space " + name, [space](const RenderImage& i) { return colorMatchedToWorkingSpace(i, space); });
    }
    ColorMatrix mixing;  // every channel from every other, alpha lowered, with a bias
    mixing.red = {0.9f, 0.3f, -0.2f, 0.05f};
    mixing.green = {0.1f, 0.8f, 0.1f, 0};
    mixing.blue = {-0.1f, 0.2f, 1.1f, 0.01f};
    mixing.alpha = {0.05f, 0, 0, 0.9f};
    mixing.bias = {0.01f, -0.02f, 0.03f, 0};
    stages.emplace_back("matrix", [mixing](const RenderImage& i) { return colorMatrix(i, mixing); });
    // Comparing bits tells −0 from 0, which == would not. Any two NaNs count as equal, whatever
    // their payload.
    auto sameBits = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b)); };
    for (const auto& [name, stage] : stages) {
        SCOPED_TRACE(name);
        const PixelBuffer together = render(stage(test::imageOf(int(row.size()), 1, row)), PixelRect{0, 0, int(row.size()), 1});
        for (std::size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            const Rgba inRow = test::pixelAt(together, int(i), 0);
            // An image one pixel wide has no group of four, so this takes the pixel-by-pixel path.
            const Rgba alone = renderOne(stage(onePixel(row[i])));
            EXPECT_TRUE(sameBits(inRow.r, alone.r) && sameBits(inRow.g, alone.g) && sameBits(inRow.b, alone.b)
                        && sameBits(inRow.a, alone.a))
                << inRow.r << " " << inRow.g << " " << inRow.b << " " << inRow.a << " alone " << alone.r << " " << alone.g
                << " " << alone.b << " " << alone.a;
        }
    }
}

TEST(ColorFilters, outputStaysFiniteForHostileInput)
{
    // Each pixel aims at a source of NaN: black and zero alpha at divisions by zero, negative
    // values at fractional powers, and 1e30 at overflow into inf − inf.
    const Rgba hostile[] = {{0, 0, 0, 1}, {-1, -2, -3, 1}, {1e30f, 1e30f, 1e30f, 1}, {0, 0, 0, 0}};
    std::vector<std::function<RenderImage(const RenderImage&)>> filters = {
        [](auto i) { return colorControls(i, {1.3, 0.1, 1.2}); },
        [](auto i) { return vibrance(i, 0.7); },
        [](auto i) { return temperatureAndTint(i, {6500, 0}, {4000, -30}); },
        [](auto i) { return colorPosterize(i, 4); },
        [](auto i) { return gammaAdjust(i, 0.5); },
    };
    for (const Rgba& p : hostile)
        for (auto& f : filters) {
            Rgba out = renderOne(f(onePixel(p)));
            EXPECT_FALSE(std::isnan(out.r) || std::isnan(out.g) || std::isnan(out.b) || std::isnan(out.a));
        }
}

}  // namespace
}  // namespace brisane
