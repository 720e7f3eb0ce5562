/*
 * Checks the colour arithmetic of the profile look, the calibration matrix and the shadow tint,
 * first as plain functions on doubles and then as rendered images. The function tests compare with
 * values worked out by hand; the cube test then uses the look function itself as its reference, so
 * an error there should be sought in the function tests first. Rendered looks go from linear
 * Display P3 into the working space, through the stage and back, because the expected values are
 * stated in that space. The shadow tint is reached both directly and as the last of the
 * calibration amounts. The closing tests hold properties instead of values: greys stay grey and
 * extreme input comes out finite.
 */
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/stages/Calibration.h"
#include "Brisane/engine/stages/ProfileLook.h"
#include "Brisane/engine/stages/ShadowTint.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using test::imageOf;
using test::onePixel;
using test::renderOne;

constexpr float lookNaN = std::numeric_limits<float>::quiet_NaN();

Rgba greyOf(float v) { return {v, v, v, 1}; }

// The sRGB transfer curve from encoded to linear, with srgbEncoded below as its inverse. The two
// thresholds belong together: 0.04045 / 12.92 ≈ 0.0031308. Small and negative values take the
// straight branch, so pow gets no negative base.
double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double srgbEncoded(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

void expectColorNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected, double tolerance,
                     const std::string& name)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << name << " channel " << i;
}

// --- profile look ---------------------------------------------------------------------------

TEST(ProfileLook, MidGreyTable)
{
    struct Row {
        const char* name;
        QSConversionProfile profile;
        std::optional<std::string> version;
        std::array<double, 3> expected;
    };
    // Encoded mid grey: m = 0.5, o = 1, so d = tint − luma(tint), m' = 0.5 + L.
    const Row rows[] = {
        {"warm v4", QSConversionProfile::warmLab, "qs-profile-v4", {0.587647, 0.557647, 0.432647}},
        {"warm without version is v4", QSConversionProfile::warmLab, std::nullopt, {0.587647, 0.557647, 0.432647}},
        {"warm unknown version is v4", QSConversionProfile::warmLab, "qs-profile-v9", {0.587647, 0.557647, 0.432647}},
        {"warm v2", QSConversionProfile::warmLab, "qs-profile-v2", {0.5488526, 0.5288526, 0.4858526}},
        {"clean v4 keeps m' at one half", QSConversionProfile::cleanLab, "qs-profile-v4", {0.457020, 0.507020, 0.557020}},
        {"neutral unchanged", QSConversionProfile::neutral, "qs-profile-v4", {0.5, 0.5, 0.5}},
        {"technical unchanged", QSConversionProfile::technical, std::nullopt, {0.5, 0.5, 0.5}},
    };
    // Since d has luma 0, the luma of each expected colour is m' itself. Warm v4 gives 0.2126 ×
    // 0.587647 + 0.7152 × 0.557647 + 0.0722 × 0.432647 ≈ 0.555, so L is 0.055; warm v2 gives 0.53
    // and clean v4 gives 0.5. A new row can be checked the same way.
    for (const Row& row : rows)
        expectColorNear(profileLookColor(row.profile, row.version, 0.5, 0.5, 0.5), row.expected, 1e-6, row.name);
}

TEST(ProfileLook, BlackAndWhiteAreFixedForEveryRow)
{
    // The tolerance of 1e-12 leaves room for rounding only, so the tint and the lift must both
    // vanish at the two ends. Otherwise paper white and deepest black would take on a cast.
    for (auto profile : {QSConversionProfile::warmLab, QSConversionProfile::cleanLab})
        for (std::optional<std::string> version :
             {std::optional<std::string>{}, std::optional<std::string>{"qs-profile-v1"},
              std::optional<std::string>{"qs-profile-v2"}, std::optional<std::string>{"qs-profile-v3"}}) {
            std::string name = std::string(toString(profile)) + " " + version.value_or("none");
            expectColorNear(profileLookColor(profile, version, 0, 0, 0), {0, 0, 0}, 1e-12, name + " black");
            expectColorNear(profileLookColor(profile, version, 1, 1, 1), {1, 1, 1}, 1e-12, name + " white");
        }
}

TEST(ProfileLook, SaturatedColoursStayInRange)
{
    // Both profiles run over 27 colours each, among them the pure primaries, where a channel
    // already at 0 or 1 is pushed outward by the tint and has to be held.
    for (auto profile : {QSConversionProfile::warmLab, QSConversionProfile::cleanLab})
        for (double r : {0.0, 0.3, 1.0})
            for (double g : {0.0, 0.6, 1.0})
                for (double b : {0.0, 0.5, 1.0})
                    for (double v : profileLookColor(profile, std::nullopt, r, g, b)) {
                        EXPECT_GE(v, 0.0);
                        EXPECT_LE(v, 1.0);
                    }
}

TEST(ProfileLook, NeutralAndTechnicalReturnTheSameImage)
{
    RenderImage input = onePixel(greyOf(0.3f));
    EXPECT_TRUE(applyProfileLook(input, QSConversionProfile::neutral, std::nullopt).isSameImage(input));
    EXPECT_TRUE(applyProfileLook(input, QSConversionProfile::technical, "qs-profile-v2").isSameImage(input));
}

TEST(ProfileLook, CubeLooksUpTheEncodedLookInDisplayP3)
{
    // Lattice greys 8/32 and 16/32 and a lattice colour, given in linear Display P3.
    std::vector<std::array<double, 3>> lattice{{0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}, {0.75, 0.25, 0.5}};
    // The colours sit on lattice points (0.75 is 24/32), where a cube lookup returns the stored
    // entry. Between the points interpolation would add an error of its own, and the tolerance of
    // 2e-5 could no longer be expected.
    std::vector<Rgba> pixels;
    for (auto& c : lattice)
        pixels.push_back({float(c[0]), float(c[1]), float(c[2]), 1});
    RenderImage input = colorMatchedToWorkingSpace(imageOf(3, 1, pixels), NamedColorSpace::linearDisplayP3);
    // Every profile and version has its own table (built once, then shared by later renders).
    const std::optional<std::string> versions[] = {"qs-profile-v3", "qs-profile-v1", std::nullopt, "qs-profile-v2",
                                                   "qs-profile-v3"};
    // The second pass looks up every profile and version again after all the others have been
    // used. A table stored under the wrong key, or overwritten by another one, would give wrong
    // colours then.
    for (int pass = 0; pass < 2; ++pass)
        for (auto profile : {QSConversionProfile::warmLab, QSConversionProfile::cleanLab})
            for (const auto& version : versions) {
                RenderImage out = colorMatchedFromWorkingSpace(applyProfileLook(input, profile, version),
                                                               NamedColorSpace::linearDisplayP3);
                PixelBuffer buffer = render(out, {0, 0, 3, 1});
                for (int x = 0; x < 3; ++x) {
                    auto& c = lattice[std::size_t(x)];
                    // The look is defined on encoded values while the lattice is linear, so the
                    // reference encodes, applies the look and decodes again. Leaving out either
                    // conversion would compare different quantities.
                    auto look = profileLookColor(profile, version, srgbEncoded(c[0]), srgbEncoded(c[1]), srgbEncoded(c[2]));
                    Rgba p = test::pixelAt(buffer, x, 0);
                    expectColorNear({p.r, p.g, p.b}, {decode(look[0]), decode(look[1]), decode(look[2])}, 2e-5,
                                    std::string(toString(profile)) + " " + version.value_or("none") + " pixel "
                                        + std::to_string(x));
                }
            }
    // Mid grey through the warm v4 cube: the hand value, decoded.
    Rgba warm = renderOne(colorMatchedFromWorkingSpace(
        applyProfileLook(colorMatchedToWorkingSpace(onePixel(greyOf(0.5f)), NamedColorSpace::linearDisplayP3),
                         QSConversionProfile::warmLab, std::nullopt),
        NamedColorSpace::linearDisplayP3));
    // The 0.5 here is linear and encodes to about 0.735, so the mid grey table, which holds for an
    // encoded 0.5, does not apply. The reference is computed anew from the look function.
    const double encodedHalf = srgbEncoded(0.5);
    auto look = profileLookColor(QSConversionProfile::warmLab, std::nullopt, encodedHalf, encodedHalf, encodedHalf);
    EXPECT_GT(look[0], encodedHalf);  // warmer: more red, less blue
    EXPECT_LT(look[2], encodedHalf);
    EXPECT_NEAR(warm.r, decode(look[0]), 2e-5);
    EXPECT_NEAR(warm.b, decode(look[2]), 2e-5);
}

// --- calibration ----------------------------------------------------------------------------

TEST(Calibration, ShapingFunction)
{
    struct Row {
        double v, expected;
    };
    // The curve is odd and flat beyond ±1. An input of 0.5 gives 0.25625, so half the travel has
    // about a quarter of the full effect, and a value that is not a number counts as 0.
    const Row rows[] = {{0, 0}, {1, 1}, {-1, -1}, {0.5, 0.25625}, {2, 1}, {-3, -1}, {std::nan(""), 0}};
    for (const Row& row : rows)
        EXPECT_NEAR(calibrationShaping(row.v), row.expected, 1e-12) << row.v;
}

TEST(Calibration, MatrixTable)
{
    using Rows = std::array<std::array<double, 3>, 3>;
    struct Row {
        const char* name;
        CalibrationAmounts amounts;
        Rows expected;
    };
    // a and b are the row {0.2126, 1, 0} divided by its sum 1.2126, so a + b = 1. The thirds in
    // the hue rows come about likewise, from two weights in the ratio 1 to 2.
    const double a = 0.2126 / 1.2126, b = 1 / 1.2126;
    const Row rows[] = {
        {"neutral is the identity", {}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"red hue +100 turns red towards green", {100, 0, 0, 0, 0, 0, 0}, {{{1, 0, 0}, {1.0 / 3, 2.0 / 3, 0}, {0, 0, 1}}}},
        {"red hue -100 turns red towards blue", {-100, 0, 0, 0, 0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {1.0 / 3, 0, 2.0 / 3}}}},
        {"green hue +100 turns green towards blue", {0, 0, 100, 0, 0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 1.0 / 3, 2.0 / 3}}}},
        {"blue hue +100 turns blue towards red", {0, 0, 0, 0, 100, 0, 0}, {{{2.0 / 3, 0, 1.0 / 3}, {0, 1, 0}, {0, 0, 1}}}},
        {"red saturation -100 collapses red to its luma", {0, -100, 0, 0, 0, 0, 0}, {{{1, 0, 0}, {a, b, 0}, {a, 0, b}}}},
    };
    // The first index is the output channel and the second the input channel, so turning red
    // changes the first column only.
    for (const Row& row : rows) {
        Rows m = calibrationMatrix(row.amounts);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(m[r][c], row.expected[r][c], 1e-12) << row.name << " [" << r << "][" << c << "]";
    }
}

TEST(Calibration, RowsOfModerateMatricesKeepGreyNeutral)
{
    // Within ±40 every row sums to well above 0.05 and is normalised.
    for (double v : {-40.0, -37.0, 25.0, 40.0}) {
        // The amounts mix signs and sizes; for v = 40 they are 40, -20, 13.3, 40, -40 and 10. The
        // last one, the shadow tint, is not part of the matrix and stays 0. A row sum of 1 is what
        // maps a grey to itself in every channel.
        CalibrationAmounts amounts{v, -v / 2, v / 3, v, -v, v / 4, 0};
        auto m = calibrationMatrix(amounts);
        for (auto& row : m)
            EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-12) << v;
    }
}

TEST(Calibration, RendersRedHueAndKeepsWhite)
{
    // Pure red picks out the matrix's first column, {1, 1/3, 0}, which would come out as a row if
    // the matrix were applied transposed. White gives the row sums, so it stays 1.
    RenderImage input = imageOf(2, 1, {{1, 0, 0, 1}, greyOf(1)});
    PixelBuffer out = render(applyCalibration(input, CalibrationAmounts{100, 0, 0, 0, 0, 0, 0}), {0, 0, 2, 1});
    test::expectRgbaNear(test::pixelAt(out, 0, 0), {1, 1.0f / 3, 0, 1}, 1e-6f);
    test::expectRgbaNear(test::pixelAt(out, 1, 0), greyOf(1), 1e-6f);
}

TEST(Calibration, NeutralRecipeReturnsTheSameImage)
{
    RenderImage input = onePixel(greyOf(0.3f));
    EXPECT_TRUE(applyCalibration(input, NegativeConversionRecipe{}).isSameImage(input));
    NegativeConversionRecipe recipe;
    // The blue saturation and the shadow tint are the sixth and seventh amounts. The values 20 and
    // -10 differ, so a swap of the two in the conversion from the recipe would be noticed.
    recipe.calibBlueSat = 20;
    recipe.calibShadowTint = -10;
    EXPECT_EQ(CalibrationAmounts::of(recipe), (CalibrationAmounts{0, 0, 0, 0, 0, 20, -10}));
    EXPECT_FALSE(applyCalibration(input, recipe).isSameImage(input));
}

// --- shadow tint ----------------------------------------------------------------------------

TEST(ShadowTint, ColourTable)
{
    struct Row {
        const char* name;
        std::array<double, 3> in;
        double strength;
        std::array<double, 3> expected;
    };
    // For a grey v, green loses 0.12 × strength × (1 − v)²: at 0.2 that is 0.12 × 0.64 = 0.0768,
    // giving 0.1232, or 0.2768 with strength -1. At white the factor is 0. Black would fall to
    // -0.12 and is clamped to 0.
    const Row rows[] = {
        {"black loses all its green, clamped", {0, 0, 0}, 1, {0, 0, 0}},
        {"dark grey", {0.2, 0.2, 0.2}, 1, {0.2, 0.1232, 0.2}},
        {"negative strength adds green", {0.2, 0.2, 0.2}, -1, {0.2, 0.2768, 0.2}},
        {"white is untouched", {1, 1, 1}, 1, {1, 1, 1}},
        {"green clamped at 1", {0, 1, 0}, -1, {0, 1, 0}},
    };
    for (const Row& row : rows)
        expectColorNear(shadowTintedColor(row.in[0], row.in[1], row.in[2], row.strength), row.expected, 1e-12, row.name);
}

TEST(ShadowTint, CalibrationShadowTintRendersOnEncodedValues)
{
    // Lattice grey 6/31 encoded; calibShadowTint 100 is strength σ(1) = 1.
    const double e = 6.0 / 31;
    // The grey is given in linear light, and the result is read back in encoded sRGB, where the
    // formula holds. With e ≈ 0.1935 green falls by about 0.078 to about 0.1155. As a lattice
    // point it involves no interpolation.
    RenderImage input = onePixel(greyOf(float(decode(e))));
    Rgba p = renderOne(colorMatchedFromWorkingSpace(applyCalibration(input, CalibrationAmounts{0, 0, 0, 0, 0, 0, 100}),
                                                    NamedColorSpace::sRGB));
    EXPECT_NEAR(p.r, e, 1e-5);
    EXPECT_NEAR(p.g, e - 0.12 * (1 - e) * (1 - e), 1e-5);
    EXPECT_NEAR(p.b, e, 1e-5);
}

// --- properties -----------------------------------------------------------------------------

TEST(LookAndCalibrationProperties, GreyStaysGreyThroughTheMatrixAndCubesStayFinite)
{
    std::vector<Rgba> greys;
    for (float v : {0.0f, 0.05f, 0.2f, 0.5f, 0.9f, 1.0f})
        greys.push_back(greyOf(v));
    RenderImage input = imageOf(int(greys.size()), 1, greys);
    // The shadow tint amount must stay 0 here: it moves green alone and would turn the greys
    // magenta or green, which says nothing about the matrix.
    RenderImage calibrated = applyCalibration(input, CalibrationAmounts{40, -20, 35, 30, -30, 10, 0});
    {
        PixelBuffer out = render(calibrated, {0, 0, int(greys.size()), 1});
        for (int x = 0; x < int(greys.size()); ++x) {
            Rgba p = test::pixelAt(out, x, 0);
            EXPECT_NEAR(p.r, p.g, 2e-5) << x;
            EXPECT_NEAR(p.b, p.g, 2e-5) << x;
        }
    }
    // The cubes clamp their lookup: extreme input comes out finite.
    const std::vector<Rgba> extremes{greyOf(0), greyOf(-1), greyOf(1e30f), greyOf(lookNaN), {lookNaN, 1e30f, -5, 1}};
    RenderImage wild = imageOf(int(extremes.size()), 1, extremes);
    // The last pixel mixes a value that is not a number, a huge one and a negative one, so each
    // channel has to be made safe for the lookup on its own. Only finiteness is asked for, not a
    // particular colour, and alpha is not checked.
    for (const RenderImage& image : {applyProfileLook(wild, QSConversionProfile::warmLab, std::nullopt),
                                     applyShadowTint(wild, 0.7)}) {
        PixelBuffer out = render(image, {0, 0, int(extremes.size()), 1});
        for (int x = 0; x < int(extremes.size()); ++x) {
            Rgba p = test::pixelAt(out, x, 0);
            EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << x;
        }
    }
}

}  // namespace
}  // namespace brisane
