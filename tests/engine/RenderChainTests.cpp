/*
 * Checks how a negative becomes a positive, first as a decision and then as pixels. The plan tests
 * call planBaseInversion directly and compare the chosen inversion, pre-saturation, curve points
 * and clipped-channel plan, with no image involved. The pixel tests send small bitmaps through
 * pipelineImage and compare working-space values with numbers worked out by hand or from the same
 * analysis. Both groups use orangeAnalysis, whose channels have different end points, so a mix-up
 * of channels shows in the result. The remaining tests cover frame geometry, spot healing, turning
 * and cancellation.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Brisane/engine/BaseInversionPlan.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineColorStatics.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/RenderChain.h"
#include "Brisane/io/CancellationError.h"
#include "tests/engine/ChainTestSupport.h"

namespace brisane {
namespace {

using test::analysisWith;
using test::points;
using test::workingPixel;
using Inversion = BaseInversionPlan::Inversion;

// The defaults are the quiet case: neutral profile, pre-saturation 1 and no stored profile
// version. The version is taken by value and moved into the recipe, so a string literal can be
// passed straight in.
NegativeConversionRecipe recipeWith(FilmType filmType, QSConversionProfile profile = QSConversionProfile::neutral,
                                    double preSaturation = 1.0, std::optional<std::string> version = std::nullopt)
{
    NegativeConversionRecipe recipe;
    recipe.filmType = filmType;
    recipe.qsConversionProfile = profile;
    recipe.qsPreSaturation = preSaturation;
    recipe.qsConversionProfileVersion = std::move(version);
    return recipe;
}

// Points are given with the densest transmittance first and the film base second: red runs from
// 0.1 (prints white) to 0.8 (prints black). Green alone carries a third value, a gamma override,
// which a test needing equal curves in the three channels must clear. The luminance points (0.04,
// 0.6) differ from those of each channel, so a plan shows which set it took.
NegativeAutoAnalysis orangeAnalysis()
{
    NegativeAutoAnalysis analysis = analysisWith(QSFilmTypeClassification::colorNegative, points(0.04, 0.6));
    analysis.red = points(0.1, 0.8);
    analysis.green = points(0.05, 0.5, 0.55);
    analysis.blue = points(0.02, 0.25);
    return analysis;
}

// Pre-saturation is held between 0.6 and 1.4, and NaN counts as 1. A value within 1e-12 of 1 is
// not applied, yet the plan still reports it as given (1 + 1e-13).
TEST(BaseInversionPlan, branchTable)
{
    const NegativeAutoAnalysis colour = orangeAnalysis();
    NegativeConversionRecipe identity;
    identity.conversionStage = ConversionStage::identity;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Colour plans take the channel points in the order red, green, blue. Black-and-white plans
    // repeat the luminance points three times, so one grey value meets the same curve in each
    // channel.
    const auto rgb = std::array{colour.red, colour.green, colour.blue};
    const auto lum = std::array{colour.luminance, colour.luminance, colour.luminance};

    // The film type stands beside the recipe because planBaseInversion takes it as an argument of
    // its own. A null analysis means that none was made.
    struct Row {
        const char* name;
        NegativeConversionRecipe recipe;
        FilmType filmType;
        const NegativeAutoAnalysis* analysis;
        Inversion inversion;
        bool grey;
        double preSaturation;
        bool applyPreSaturation;
        std::array<NegativeAutoAnalysis::ChannelPoints, 3> points;
    };
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3> none{};
    // In these rows pre-saturation changes the kind of inversion just for neutral colour
    // negatives: 1.2 leads to preSaturatedNeutral, while clean lab at 0.6 stays on profileCurves
    // and black and white at 1.3 stays on singleCurve, both with the flag set. The last row also
    // has warm lab with an unknown version and is not refused, so the version check does not reach
    // black-and-white film.
    const Row rows[] = {
        {"identity stage: tone bands only", identity, FilmType::colorNegative, &colour, Inversion::toneBandsOnly, false,
         1.0, false, none},
        {"colour without analysis", recipeWith(FilmType::colorNegative), FilmType::colorNegative, nullptr,
         Inversion::invert, false, 1.0, false, none},
        {"black and white without analysis", recipeWith(FilmType::blackAndWhite), FilmType::blackAndWhite, nullptr,
         Inversion::invert, true, 1.0, false, none},
        {"neutral, s = 1: one curve", recipeWith(FilmType::colorNegative), FilmType::colorNegative, &colour,
         Inversion::singleCurve, false, 1.0, false, rgb},
        {"neutral within 1e-12 of 1: one curve", recipeWith(FilmType::colorNegative, QSConversionProfile::neutral, 1 + 1e-13),
         FilmType::colorNegative, &colour, Inversion::singleCurve, false, 1 + 1e-13, false, rgb},
        {"neutral, s = 1.2", recipeWith(FilmType::colorNegative, QSConversionProfile::neutral, 1.2),
         FilmType::colorNegative, &colour, Inversion::preSaturatedNeutral, false, 1.2, true, rgb},
        {"neutral, s = 0.5 clamps to 0.6", recipeWith(FilmType::colorNegative, QSConversionProfile::neutral, 0.5),
         FilmType::colorNegative, &colour, Inversion::preSaturatedNeutral, false, 0.6, true, rgb},
        {"neutral, s = 2 clamps to 1.4", recipeWith(FilmType::colorNegative, QSConversionProfile::neutral, 2.0),
         FilmType::colorNegative, &colour, Inversion::preSaturatedNeutral, false, 1.4, true, rgb},
        {"neutral, s = NaN is 1", recipeWith(FilmType::colorNegative, QSConversionProfile::neutral, nan),
         FilmType::colorNegative, &colour, Inversion::singleCurve, false, 1.0, false, rgb},
        {"warm lab, s = 1", recipeWith(FilmType::colorNegative, QSConversionProfile::warmLab), FilmType::colorNegative,
         &colour, Inversion::profileCurves, false, 1.0, false, rgb},
        {"clean lab, s = 0.6, known version",
         recipeWith(FilmType::colorNegative, QSConversionProfile::cleanLab, 0.6, "qs-profile-v2"),
         FilmType::colorNegative, &colour, Inversion::profileCurves, false, 0.6, true, rgb},
        {"technical with an unknown version",
         recipeWith(FilmType::colorNegative, QSConversionProfile::technical, 1.0, "qs-profile-v9"),
         FilmType::colorNegative, &colour, Inversion::profileCurves, false, 1.0, false, rgb},
        {"black and white, warm lab, s = 1.3: one curve on the luminance points",
         recipeWith(FilmType::blackAndWhite, QSConversionProfile::warmLab, 1.3, "qs-profile-v9"),
         FilmType::blackAndWhite, &colour, Inversion::singleCurve, true, 1.3, true, lum},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BaseInversionPlan plan = planBaseInversion(row.recipe, row.filmType, row.analysis);
        EXPECT_EQ(plan.inversion, row.inversion);
        EXPECT_EQ(plan.greyMatrix, row.grey);
        // The shared analysis carries no clipped-channel plan, so none may turn up here.
        EXPECT_FALSE(plan.reconstruction);
        // Rows with tone bands or a plain inversion hold fillers for pre-saturation and points,
        // which are not compared. The other rows use exact equality: a clamped value must come out
        // as 0.6 or 1.4 to the last bit.
        if (row.inversion != Inversion::toneBandsOnly && row.inversion != Inversion::invert) {
            EXPECT_EQ(plan.preSaturation, row.preSaturation);
            EXPECT_EQ(plan.applyPreSaturation, row.applyPreSaturation);
            EXPECT_EQ(plan.points, row.points);
        }
    }
}

// A clipped-channel plan passes unchanged into the plan for a colour negative. Black and white
// drops it, and so does the identity stage, even though the film type given there is still colour
// negative.
TEST(BaseInversionPlan, clippedChannelPlanOnlyForColourNegatives)
{
    NegativeAutoAnalysis analysis = orangeAnalysis();
    ClippedChannelReconstruction reconstruction;
    reconstruction.channel = QSColorChannel::red;
    reconstruction.donor = QSColorChannel::green;
    reconstruction.threshold = 0.4;
    reconstruction.ratio = 1.1;
    analysis.clippedChannelReconstruction = reconstruction;

    EXPECT_EQ(planBaseInversion(recipeWith(FilmType::colorNegative), FilmType::colorNegative, &analysis).reconstruction,
              reconstruction);
    EXPECT_FALSE(planBaseInversion(recipeWith(FilmType::blackAndWhite), FilmType::blackAndWhite, &analysis).reconstruction);
    NegativeConversionRecipe identity;
    identity.conversionStage = ConversionStage::identity;
    EXPECT_FALSE(planBaseInversion(identity, FilmType::colorNegative, &analysis).reconstruction);
}

TEST(BaseInversionPlan, labProfilesRefuseUnknownVersions)
{
    const NegativeAutoAnalysis analysis = orangeAnalysis();
    for (QSConversionProfile profile : {QSConversionProfile::warmLab, QSConversionProfile::cleanLab}) {
        // Catching by hand instead of using EXPECT_THROW lets the test check both the error case
        // and its text. The text is compared whole, including the version put into it, so any
        // rewording must be made here too.
        try {
            planBaseInversion(recipeWith(FilmType::colorNegative, profile, 1.0, "qs-profile-v5"), FilmType::colorNegative,
                              &analysis);
            ADD_FAILURE() << "an unknown profile version was accepted";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.errorCase(), EngineError::Case::unknownProfileVersion);
            EXPECT_STREQ(error.what(),
                         "This frame was saved by a newer version of Quessel (conversion profile qs-profile-v5). It "
                         "cannot be shown or exported by this version. Update Quessel to open it.");
        }
        // Every known version and an absent one are accepted.
        for (const char* version : {"qs-profile-v1", "qs-profile-v2", "qs-profile-v3", "qs-profile-v4"})
            EXPECT_NO_THROW(planBaseInversion(recipeWith(FilmType::colorNegative, profile, 1.0, version),
                                              FilmType::colorNegative, &analysis));
        EXPECT_NO_THROW(planBaseInversion(recipeWith(FilmType::colorNegative, profile), FilmType::colorNegative, &analysis));
        // Without an analysis no profile is looked at.
        EXPECT_NO_THROW(planBaseInversion(recipeWith(FilmType::colorNegative, profile, 1.0, "qs-profile-v5"),
                                          FilmType::colorNegative, nullptr));
    }
}

// The new y is the image height minus y minus the rectangle's height: 400 − 20 − 50 = 330. x and
// the size stay as they are. A rectangle as high as the image maps to itself, and a missing
// rectangle stays missing instead of becoming the full frame.
TEST(RenderChain, frameRectangleIsFlippedToABottomLeftOrigin)
{
    EXPECT_EQ(engineFrameRect(Rect{10, 20, 100, 50}, 400), (Rect{10, 330, 100, 50}));
    EXPECT_EQ(engineFrameRect(Rect{0, 0, 8, 8}, 8), (Rect{0, 0, 8, 8}));
    EXPECT_EQ(engineFrameRect(std::nullopt, 400), std::nullopt);
}

TEST(RenderChain, frameGeometryFromTheRecipe)
{
    NegativeConversionRecipe recipe;
    recipe.rotationDegrees = 450;
    recipe.mirrored = true;
    recipe.straightenDegrees = 3.5;
    recipe.cropRect = CGRectCodable(0.1, 0.2, 0.5, 0.5);
    const FrameGeometry geometry = FrameGeometry::of(recipe);
    // 450 is a full turn plus 90. Taking the remainder here lets the geometry hold either 450 or
    // 90.
    EXPECT_EQ(geometry.rotationDegrees % 360, 90);
    EXPECT_TRUE(geometry.mirrored);
    EXPECT_EQ(geometry.straightenDegrees, 3.5);
    EXPECT_EQ(geometry.cropRect, (Rect{0.1, 0.2, 0.5, 0.5}));
}

// GoogleTest builds a new fixture object for each test, so no engine is shared, but static
// counters of the engine class carry over from one test to the next.
class RenderChainPixels : public ::testing::Test {
protected:
    // Fixes the arguments these tests do not vary, so two results differ because of the source,
    // the recipe or the analysis.
    RenderImage chain(const Image& source, const NegativeConversionRecipe& recipe,
                      const std::optional<NegativeAutoAnalysis>& analysis)
    {
        return engine.pipelineImage(source, recipe, analysis, {}, 1.0, std::nullopt);
    }
    // Reads pixel (0, 0) alone, which is the whole picture for the 1 × 1 sources passed to it.
    Rgba one(const Image& source, const NegativeConversionRecipe& recipe,
             const std::optional<NegativeAutoAnalysis>& analysis)
    {
        return workingPixel(chain(source, recipe, analysis), 0, 0);
    }

    CoreImageConversionEngine engine{true};
};

// The recipe names no film type and there is no analysis. That is accepted here because the
// identity stage has no inversion to choose; with the default stage the same input is an error.
TEST_F(RenderChainPixels, identityStageInvertsNothing)
{
    NegativeConversionRecipe recipe;
    recipe.conversionStage = ConversionStage::identity;
    const Image source = test::uniformBitmap(1, 1, {0.2f, 0.5f, 0.9f});
    test::expectRgbaNear(one(source, recipe, std::nullopt), {0.2f, 0.5f, 0.9f, 1}, 1e-5f);

    // The shadows band lifts an encoded 0.05 and leaves a bright value alone.
    recipe.shadows = 100;
    // The bitmap holds linear values, so the encoded levels are decoded first: 0.05 is about
    // 0.0039 linear and must rise above about 0.0196, which is 0.15 encoded.
    const float dark = float(colorspace::srgbDecode(0.05));
    EXPECT_GT(one(test::uniformBitmap(1, 1, {dark, dark, dark}), recipe, std::nullopt).r,
              float(colorspace::srgbDecode(0.15)));
    EXPECT_NEAR(one(test::uniformBitmap(1, 1, {0.9f, 0.9f, 0.9f}), recipe, std::nullopt).g, 0.9f, 1e-4f);
}

// Each channel becomes one minus itself: 0.2 gives 0.8 and 0.9 gives 0.1. Naming the film type in
// the recipe is what makes this work without an analysis.
TEST_F(RenderChainPixels, colourNegativeWithoutAnalysisIsAPlainInversion)
{
    const Image source = test::uniformBitmap(1, 1, {0.2f, 0.5f, 0.9f});
    test::expectRgbaNear(one(source, recipeWith(FilmType::colorNegative), std::nullopt), {0.8f, 0.5f, 0.1f, 1}, 1e-5f);
}

TEST_F(RenderChainPixels, blackAndWhiteWithoutAnalysisIsGreyThenInverted)
{
    const Image source = test::uniformBitmap(1, 1, {0.2f, 0.5f, 0.9f});
    const std::array<double, 3>& w = workingLuminanceWeights();
    // The expected grey is built from workingLuminanceWeights() instead of literals, so this test
    // checks the mixing and the inversion but does not pin the weights themselves.
    const float grey = float(1.0 - (w[0] * 0.2 + w[1] * 0.5 + w[2] * 0.9));
    test::expectRgbaNear(one(source, recipeWith(FilmType::blackAndWhite), std::nullopt), {grey, grey, grey, 1}, 1e-5f);
}

TEST_F(RenderChainPixels, automaticFilmTypeWithoutAnalysisFails)
{
    const Image source = test::uniformBitmap(2, 2, {0.2f, 0.5f, 0.9f});
    // The default recipe leaves the film type to the analysis, so with no analysis there is
    // nothing to choose an inversion by.
    EXPECT_THROW(chain(source, NegativeConversionRecipe(), std::nullopt), EngineError);
    NegativeConversionRecipe unknown = recipeWith(FilmType::colorNegative, QSConversionProfile::cleanLab, 1.0, "qs-profile-v5");
    EXPECT_THROW(chain(source, unknown, orangeAnalysis()), EngineError);
    // Only the profile changes between the two calls: the same version string stops clean lab and
    // lets technical through.
    unknown.qsConversionProfile = QSConversionProfile::technical;
    EXPECT_NO_THROW(chain(source, unknown, orangeAnalysis()));
}

// A negative with an orange base: each channel has its own base and densest transmittance.
// The base prints black, the densest point white, and a pixel halfway up every channel's log
// density prints as one neutral grey.
TEST_F(RenderChainPixels, colourNegativeWithAnalysisMapsBaseToBlackAndDensestToWhite)
{
    const NegativeAutoAnalysis analysis = [] {
        NegativeAutoAnalysis a = orangeAnalysis();
        // With its override in place green would follow another exponent than red and blue, and
        // the halfway pixel would not print neutral.
        a.green.gammaOverride.reset();
        return a;
    }();
    // Halfway in log density is the geometric mean of the two ends. For red that is 0.8 × sqrt(0.1
    // / 0.8) = 0.283, well below the arithmetic middle of 0.45.
    auto halfway = [](const NegativeAutoAnalysis::ChannelPoints& p) {
        return float(p.tBase * std::sqrt(p.tWhite / p.tBase));
    };
    // The end points are matched against linear Display P3 values. Given in another space, the
    // pixels would be mixed by a matrix first and would miss the base and densest points.
    const ColorSpace p3 = ColorSpace::linearDisplayP3();
    const Image source = test::bitmapOf(3, 1,
                                        {{0.8f, 0.5f, 0.25f},
                                         {0.1f, 0.05f, 0.02f},
                                         {halfway(analysis.red), halfway(analysis.green), halfway(analysis.blue)}},
                                        p3);
    const RenderImage positive = chain(source, NegativeConversionRecipe(), analysis);
    test::expectRgbaNear(workingPixel(positive, 0, 0), {0, 0, 0, 1}, 1e-3f);
    // Sampled curves are steep near a small transmittance: the densest blue (0.02) falls between samples.
    test::expectRgbaNear(workingPixel(positive, 1, 0), {1, 1, 1, 1}, 1e-2f);
    // Density 0.5: print value (0.5^0.6 − 0.12) / 0.88 = 0.61335, decoded 0.3344.
    test::expectRgbaNear(workingPixel(positive, 2, 0), {0.3344f, 0.3344f, 0.3344f, 1}, 2e-3f);
}

TEST_F(RenderChainPixels, blackAndWhiteWithAnalysisIsNeutral)
{
    // The source is coloured on purpose, so equal channels in the result show that it was turned
    // to grey. The bounds 0.01 and 0.99 rule out a picture that is equal just because it ran into
    // black or white.
    NegativeAutoAnalysis analysis = orangeAnalysis();
    analysis.filmTypeDetection.classification = QSFilmTypeClassification::blackAndWhite;
    const Image source = test::uniformBitmap(1, 1, {0.5f, 0.2f, 0.1f});
    const Rgba p = one(source, NegativeConversionRecipe(), analysis);
    EXPECT_NEAR(p.r, p.g, 1e-5f);
    EXPECT_NEAR(p.g, p.b, 1e-5f);
    EXPECT_GT(p.r, 0.01f);
    EXPECT_LT(p.r, 0.99f);
}

TEST_F(RenderChainPixels, labProfilesTintMidtones)
{
    const NegativeAutoAnalysis analysis = analysisWith(QSFilmTypeClassification::colorNegative, points(0.05, 0.8));
    // This is the geometric middle of the end points, 0.8 × 0.25 = 0.2, or density 0.5. All three
    // channels share the same points, so any difference between red and blue comes from the
    // profile.
    const float t = float(0.8 * std::sqrt(0.05 / 0.8));
    const Image source = test::uniformBitmap(1, 1, {t, t, t}, ColorSpace::linearDisplayP3());
    const Rgba neutral = one(source, NegativeConversionRecipe(), analysis);
    const Rgba warm = one(source, recipeWith(FilmType::automatic, QSConversionProfile::warmLab), analysis);
    const Rgba clean = one(source, recipeWith(FilmType::automatic, QSConversionProfile::cleanLab), analysis);
    const Rgba technical = one(source, recipeWith(FilmType::automatic, QSConversionProfile::technical), analysis);
    EXPECT_NEAR(neutral.r, neutral.b, 1e-4f);
    EXPECT_GT(warm.r, warm.b + 0.02f);
    EXPECT_GT(clean.b, clean.r + 0.02f);
    // Technical prints without toe or exponent: density 0.5 decoded straight, 0.2140.
    test::expectRgbaNear(technical, {0.2140f, 0.2140f, 0.2140f, 1}, 3e-3f);
}

TEST_F(RenderChainPixels, preSaturationClampsAndTheSingleCurvePath)
{
    const NegativeAutoAnalysis analysis = orangeAnalysis();
    const Image source = test::uniformBitmap(1, 1, {0.3f, 0.2f, 0.08f}, ColorSpace::linearDisplayP3());
    auto at = [&](double s) { return one(source, recipeWith(FilmType::automatic, QSConversionProfile::neutral, s), analysis); };
    const Rgba base = at(1.0);
    // Tolerance 0 asks for identical pixels: a value outside the range must take the same path as
    // the limit, not merely land close to it. NaN must likewise match 1, not one of the limits.
    test::expectRgbaNear(at(0.5), at(0.6), 0);
    test::expectRgbaNear(at(2.0), at(1.4), 0);
    test::expectRgbaNear(at(std::numeric_limits<double>::quiet_NaN()), base, 0);
    const Rgba more = at(1.3);
    const Rgba less = at(0.7);
    // The distance between the largest and the smallest channel serves as a simple measure of
    // colourfulness; it must grow at 1.3 and shrink at 0.7.
    auto spread = [](Rgba p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}); };
    EXPECT_GT(spread(more), spread(base));
    EXPECT_LT(spread(less), spread(base));
}

TEST_F(RenderChainPixels, clippedChannelPlanIsAppliedToColourNegatives)
{
    NegativeAutoAnalysis analysis = orangeAnalysis();
    // Blue at 0.0 lies below the threshold of 0.1, so it is replaced by the donor times the ratio:
    // green 0.3 × 0.5 = 0.15.
    ClippedChannelReconstruction plan;
    plan.channel = QSColorChannel::blue;
    plan.donor = QSColorChannel::green;
    plan.threshold = 0.1;
    plan.ratio = 0.5;
    analysis.clippedChannelReconstruction = plan;
    const Image source = test::uniformBitmap(1, 1, {0.5f, 0.3f, 0.0f}, ColorSpace::linearDisplayP3());

    // The counter is static and other tests may have raised it, so the growth is compared and not
    // the total.
    const std::int64_t before = CoreImageConversionEngine::clippedChannelStageEngagementCount();
    const Rgba rebuilt = one(source, NegativeConversionRecipe(), analysis);
    EXPECT_EQ(CoreImageConversionEngine::clippedChannelStageEngagementCount(), before + 1);
    analysis.clippedChannelReconstruction.reset();
    const Rgba plain = one(source, NegativeConversionRecipe(), analysis);
    // A blue transmittance of 0 is beyond the densest point (white); rebuilt as 0.15 it prints darker.
    EXPECT_LT(rebuilt.b, plain.b - 0.05f);
    // Red is neither the channel nor the donor of the plan and must keep its value.
    EXPECT_NEAR(rebuilt.r, plain.r, 1e-3f);
}

TEST_F(RenderChainPixels, onlySpotsWithoutAHealEngineAreHealed)
{
    // A flat field with a black dot in the middle of a 64 × 64 frame.
    std::vector<std::array<float, 3>> pixels(64 * 64, {0.5f, 0.5f, 0.5f});
    for (int y = 31; y <= 33; ++y)
        for (int x = 31; x <= 33; ++x)
            pixels[std::size_t(y * 64 + x)] = {0, 0, 0};
    const Image source = test::bitmapOf(64, 64, pixels);
    NegativeConversionRecipe recipe;
    recipe.conversionStage = ConversionStage::identity;
    HealSpot spot;
    // Positions are fractions of the frame, and the added half pixel points at the centre of pixel
    // 32. The radius of 4 pixels reaches past the corners of the 3 × 3 dot, which lie about 2.1
    // pixels away.
    spot.x = 32.5 / 64;
    spot.y = 32.5 / 64;
    spot.radius = 4.0 / 64;

    recipe.spots = {spot};
    EXPECT_NEAR(workingPixel(chain(source, recipe, std::nullopt), 32, 32).g, 0.5f, 0.05f);
    spot.engine = HealSpot::donorLevelEngine;
    recipe.spots = {spot};
    // A spot marked with an engine is left for other code to heal, so the black dot must come
    // through the chain untouched, exactly 0.
    EXPECT_EQ(workingPixel(chain(source, recipe, std::nullopt), 32, 32).g, 0.0f);
}

TEST_F(RenderChainPixels, orientationAndCropComeLast)
{
    // Left column dark, right column bright; a quarter turn to the right puts the dark column on top.
    const Image source = test::bitmapOf(2, 3, {{0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f},
                                               {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f},
                                               {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}});
    NegativeConversionRecipe recipe = recipeWith(FilmType::colorNegative);
    // Recipe degrees turn the picture anticlockwise, so 270 is the quarter turn to the right. With
    // the direction reversed the bright column would be on top and print as 0.1.
    recipe.rotationDegrees = 270;
    const RenderImage positive = chain(source, recipe, std::nullopt);
    EXPECT_EQ(positive.extent().width, 3);
    EXPECT_EQ(positive.extent().height, 2);
    EXPECT_NEAR(workingPixel(positive, 0, 0).r, 0.9f, 1e-5f);  // dark negative prints bright, on top
    EXPECT_NEAR(workingPixel(positive, 0, 1).r, 0.1f, 1e-5f);
}

TEST_F(RenderChainPixels, cancelledRequestStopsTheChain)
{
    CancellationToken token;
    token.cancel();
    // Apart from the token this call would succeed, since a named colour negative needs no
    // analysis. The exception therefore comes from the cancellation.
    EXPECT_THROW(engine.pipelineImage(test::uniformBitmap(2, 2, {0.5f, 0.5f, 0.5f}), recipeWith(FilmType::colorNegative),
                                      std::nullopt, {}, 1.0, std::nullopt, token),
                 CancellationError);
}

}  // namespace
}  // namespace brisane
