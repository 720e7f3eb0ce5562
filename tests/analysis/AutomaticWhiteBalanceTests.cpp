// The automatic white balance: its grid, the choice of evidence in both modes and the solve,
// on measuring images whose pixels are known.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/analysis/AutomaticWhiteBalance.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "MeasurementTestImages.h"

namespace brisane {
namespace {

using WhiteBalanceCase = WhiteBalanceError::Case;
using Mode = AutomaticWhiteBalanceMode;
using test::Colour;

// Describes a patch whose pixels all counted: a disc of radius 5 holds 81 whole-pixel offsets with
// dx² + dy² ≤ 25, and all 81 are in bounds and valid. Tests vary only the position, the error and,
// where the average or its brightness matters, the colour. The chroma simply follows the error.
WhiteBalancePatchMeasurement measured(double x, double y, double neutralError, WhiteBalanceRGB rgb = {0.3, 0.3, 0.3})
{
    WhiteBalancePatchMeasurement m;
    m.sourceX = x;
    m.sourceY = y;
    m.radiusPixels = 5;
    m.expectedPixelCount = 81;
    m.inBoundsPixelCount = 81;
    m.validPixelCount = 81;
    m.neutralError = neutralError;
    m.sampleChroma = neutralError;
    m.rgb = rgb;
    return m;
}

// Runs the choice of evidence for its outcome alone and drops the chosen measurement. An empty
// result means that nothing was thrown; an exception of another type is not caught here and fails
// the test.
std::optional<WhiteBalanceCase> failure(const std::vector<WhiteBalancePatchMeasurement>& ms, Mode mode)
{
    try {
        automaticWhiteBalanceEvidence(ms, mode);
        return std::nullopt;
    } catch (const WhiteBalanceError& error) {
        return error.errorCase();
    }
}

TEST(AutomaticWhiteBalance, TheGridRunsRowByRowFromTheTopLeft)
{
    // The odd last digits are deliberate: the comparison below is exact, and 0.21999999999999997
    // is a different double from 0.22. The points start 0.08 from the edges and step by about 0.14
    // across and 0.21 down.
    const double xs[] = {0.08, 0.21999999999999997, 0.36, 0.5, 0.6399999999999999, 0.78, 0.9199999999999999};
    const double ys[] = {0.08, 0.29, 0.5, 0.71, 0.9199999999999999};
    const auto grid = automaticWhiteBalanceGrid();
    ASSERT_EQ(grid.size(), 35u);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 7; ++j) {
            // Entry 7 · i + j holds x first and y second, so i = 1, j = 2 is entry 9, the point
            // (0.36, 0.29).
            EXPECT_EQ(grid[7 * i + j][0], xs[j]);
            EXPECT_EQ(grid[7 * i + j][1], ys[i]);
        }
}

TEST(AutomaticWhiteBalance, TheBestNeutralBreaksTiesTowardsTheTopThenTheLeft)
{
    struct Row {
        const char* name;
        std::vector<WhiteBalancePatchMeasurement> measurements;
        double x, y;
    };
    // The tie width lies between the two small differences used here. An error 5e-10 larger still
    // counts as equal, so the patch at y = 0.29 beats the one at 0.5, while an error 3e-9 smaller
    // wins outright although that patch lies lowest and furthest right. Each winner of a tie is
    // listed second, so the order of the input cannot be what decides.
    const Row rows[] = {
        {"least error", {measured(0.08, 0.08, 5), measured(0.5, 0.5, 3), measured(0.36, 0.71, 4)}, 0.5, 0.5},
        {"a tie goes to the higher one", {measured(0.5, 0.5, 3), measured(0.78, 0.29, 3 + 5e-10)}, 0.78, 0.29},
        {"then to the one further left", {measured(0.78, 0.29, 3), measured(0.36, 0.29, 3)}, 0.36, 0.29},
        {"more than the tie width lower wins", {measured(0.08, 0.08, 3), measured(0.9, 0.9, 3 - 3e-9)}, 0.9, 0.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WhiteBalancePatchMeasurement best = automaticWhiteBalanceEvidence(row.measurements, Mode::bestNeutral);
        EXPECT_EQ(best.sourceX, row.x);
        EXPECT_EQ(best.sourceY, row.y);
    }
}

TEST(AutomaticWhiteBalance, TheAverageNeedsThreeMeasurementsAtMostTwentyFourFromNeutral)
{
    // The patch with error 30 is left out and the one at exactly 24 is kept, which leaves just the
    // three that are needed. Its red of 0.9 would show: the kept reds average (0.2 + 0.3 + 0.4) /
    // 3 = 0.3, with it the mean would be 0.45.
    std::vector<WhiteBalancePatchMeasurement> three{measured(0.1, 0.1, 24, {0.2, 0.3, 0.4}),
                                                    measured(0.3, 0.2, 30, {0.9, 0.1, 0.1}),
                                                    measured(0.5, 0.3, 2, {0.3, 0.3, 0.3}),
                                                    measured(0.7, 0.4, 10, {0.4, 0.3, 0.2})};
    three[2].radiusPixels = 7;
    three[0].radiusPixels = 6;
    three[0].clippedPixelCount = 1;
    three[3].inBoundsPixelCount = 70;
    three[3].clippedPixelCount = 2;
    const WhiteBalancePatchMeasurement average = automaticWhiteBalanceEvidence(three, Mode::averageNeutral);
    EXPECT_NEAR(average.rgb.red, 0.3, 1e-12);
    EXPECT_NEAR(average.rgb.blue, 0.3, 1e-12);
    EXPECT_NEAR(average.sourceX, (0.1 + 0.5 + 0.7) / 3, 1e-12);
    EXPECT_EQ(average.radiusPixels, 6);  // the first kept measurement's
    // Pixel counts are added up, not averaged, and the fraction is taken from the sums: 3 / 232 ≈
    // 0.0129. The mean of the three patches' own fractions would be about 0.0136.
    EXPECT_EQ(average.inBoundsPixelCount, 81 + 81 + 70);
    EXPECT_EQ(average.clippedFraction, 3.0 / (81 + 81 + 70));

    struct Row {
        const char* name;
        std::vector<WhiteBalancePatchMeasurement> measurements;
        Mode mode;
        std::optional<WhiteBalanceCase> failure;
    };
    // In the third row 24.000001 is just over the limit, so only two of three patches remain. The
    // dark patches pass both the count and the neutrality limit and fail on brightness afterwards,
    // which has its own error case. The last row shows that the limit of 24 does not apply to the
    // best neutral.
    const Row rows[] = {
        {"nothing measured, best", {}, Mode::bestNeutral, WhiteBalanceCase::noReliableAutomaticEvidence},
        {"nothing measured, average", {}, Mode::averageNeutral, WhiteBalanceCase::noReliableAutomaticEvidence},
        {"two near neutral", {measured(0, 0, 1), measured(0, 0, 24.000001), measured(0, 0, 2)}, Mode::averageNeutral,
         WhiteBalanceCase::noReliableAutomaticEvidence},
        {"too dark on average", {measured(0, 0, 1, {0.005, 0.005, 0.005}), measured(0, 0, 1, {0.005, 0.005, 0.005}),
                                 measured(0, 0, 1, {0.005, 0.005, 0.005})},
         Mode::averageNeutral, WhiteBalanceCase::tooDark},
        {"one colourful patch is still a best", {measured(0, 0, 40)}, Mode::bestNeutral, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.measurements, row.mode), row.failure);
    }
}

// Runs the whole step, from measuring the image to the solve, where the tests above hand over
// ready-made measurements. The outcome is reported as in the helper above: empty when an answer
// was found.
class AutomaticWhiteBalanceOnImages : public ::testing::Test {
protected:
    std::optional<WhiteBalanceCase> failureOn(const RenderImage& image, Mode mode)
    {
        try {
            performAutomaticWhiteBalance(engine, image, NegativeConversionRecipe(), mode);
            return std::nullopt;
        } catch (const WhiteBalanceError& error) {
            return error.errorCase();
        }
    }

    // GoogleTest builds a new fixture object for each test, so no engine state carries over from
    // one test to the next.
    CoreImageConversionEngine engine{true};
};

TEST_F(AutomaticWhiteBalanceOnImages, AnImageWithoutNeutralEvidenceHasNoAnswer)
{
    const Colour warm{0.35f, 0.30f, 0.25f};
    struct Row {
        const char* name;
        RenderImage image;
    };
    // Each image has one colour, so every grid point meets the same obstacle and neither mode
    // finds a patch to use. Darkness therefore ends in the general error here, not in tooDark as
    // for the dark average above.
    const Row rows[] = {
        {"too dark", test::uniformImage(300, 200, {0.004f, 0.004f, 0.004f})},
        {"too colourful", test::uniformImage(300, 200, {0.5f, 0.05f, 0.05f})},
        {"clipped", test::uniformImage(300, 200, {1, 1, 1})},
        {"too small for a patch", test::uniformImage(8, 8, warm)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureOn(row.image, Mode::bestNeutral), WhiteBalanceCase::noReliableAutomaticEvidence);
        EXPECT_EQ(failureOn(row.image, Mode::averageNeutral), WhiteBalanceCase::noReliableAutomaticEvidence);
    }
}

TEST_F(AutomaticWhiteBalanceOnImages, BothModesSolveTheGridsEvidence)
{
    // A warm cast over the frame, a little less warm in the middle column.
    const Colour warm{0.35f, 0.30f, 0.25f}, milder{0.33f, 0.30f, 0.27f};
    // The milder strip covers x = 330 to 369. The grid's middle column falls on 0.5 · 700 = 350,
    // its neighbours on 252 and 448, so exactly five of the 35 patches lie in the strip, with
    // their full radius.
    const RenderImage image =
        test::measuringImageOf(700, 500, [&](int x, int) { return x >= 330 && x < 370 ? milder : warm; });
    const AutomaticWhiteBalanceResult best =
        performAutomaticWhiteBalance(engine, image, NegativeConversionRecipe(), Mode::bestNeutral);
    EXPECT_EQ(best.measurement.sourceX, 0.5);  // the middle column, its top row
    EXPECT_EQ(best.measurement.sourceY, 0.08);
    EXPECT_EQ(best.solution.status, WhiteBalanceSolveStatus::converged);

    const AutomaticWhiteBalanceResult average =
        performAutomaticWhiteBalance(engine, image, NegativeConversionRecipe(), Mode::averageNeutral);
    EXPECT_NEAR(average.measurement.sourceX, 0.5, 1e-12);
    EXPECT_NEAR(average.measurement.sourceY, 0.5, 1e-12);
    // All 35 patches take part, the warm ones included, each with its full 81 pixels. That is also
    // why the mean position is the centre of the frame. The blue mean is (7.5 + 1.35) / 35 ≈
    // 0.2529.
    EXPECT_EQ(average.measurement.inBoundsPixelCount, 35 * 81);
    EXPECT_NEAR(average.measurement.rgb.blue, (30 * 0.25 + 5 * 0.27) / 35, 1e-6);
    EXPECT_LE(average.solution.afterNeutralError, 2.0);

    // The recipe's own temperature and tint are only where the solve starts.
    NegativeConversionRecipe warmer;
    warmer.temperature = -60;
    warmer.tint = 30;
    const AutomaticWhiteBalanceResult fromThere = performAutomaticWhiteBalance(engine, image, warmer, Mode::bestNeutral);
    // The evidence is the same whatever the recipe's sliders say; only the error before the solve
    // depends on them.
    EXPECT_EQ(fromThere.measurement, best.measurement);
    EXPECT_NE(fromThere.solution.beforeNeutralError, best.solution.beforeNeutralError);
    EXPECT_EQ(fromThere.solution.status, WhiteBalanceSolveStatus::converged);
}

TEST_F(AutomaticWhiteBalanceOnImages, EvidenceBeyondTheSlidersIsNotConvergent)
{
    // Strongly green: under the chroma limit of a patch, out of reach of temperature and tint.
    const RenderImage image = test::uniformImage(300, 200, test::colourOfChroma(44, true, {0.3f, 0.3f, 0.3f}, {0.05f, 0.6f, 0.05f}));
    // This case, rather than noReliableAutomaticEvidence, shows that the patch was accepted as
    // evidence and that the solve was what failed.
    EXPECT_EQ(failureOn(image, Mode::bestNeutral), WhiteBalanceCase::nonConvergent);
}

}  // namespace
}  // namespace brisane
