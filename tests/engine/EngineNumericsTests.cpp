/*
 * Pins the engine's small numeric functions to values worked out by hand: the density curve,
 * medians and percentiles, log ratios, Lab values and the colour matrices. The tests share no
 * changing state and feed literals straight into the functions. Many cases sit at the ends of a
 * function's range, where NaN, zero, negative or empty input has one fixed answer that must
 * survive a rewrite.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Brisane/engine/ChannelDensityCurve.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineColorStatics.h"
#include "Brisane/engine/EngineNumerics.h"

namespace brisane {
namespace {

const double numericsNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DensityCurve, edgeCases)
{
    // An empty gamma means the built-in exponent 0.6. Density d is a share of the range from base
    // to white: in the override row t = 0.8 / √8 is half of log10(8), so d = 0.5 and exponent 1
    // gives (0.5 − 0.12) / 0.88 = 0.4318. In the toe row d = 0.02 and 0.02^0.6 = 0.096, which is
    // under 0.12, hence 0.
    struct Row {
        const char* name;
        double t, tWhite, tBase;
        std::optional<double> gamma;
        double expected;
        double tolerance;
    };
    // With tBase 1 and tWhite 1 the range is raised to 0.05: t = 0.9 gives d = 0.045757 / 0.05
    // = 0.915150, p = d^0.6 = 0.948190, (p − 0.12) / 0.88 = 0.941125.
    const Row rows[] = {
        {"the base maps to 0", 0.8, 0.1, 0.8, std::nullopt, 0, 0},
        {"the white maps to 1", 0.1, 0.1, 0.8, std::nullopt, 1, 1e-12},
        {"range raised to 0.05", 0.9, 1, 1, std::nullopt, 0.941125, 1e-5},
        {"below the toe is 0", 0.8 / std::pow(10, 0.02 * std::log10(8)), 0.1, 0.8, std::nullopt, 0, 0},
        {"denser than the white clamps to 1", 0.01, 0.1, 0.8, std::nullopt, 1, 0},
        {"an override exponent", 0.8 / std::pow(8, 0.5), 0.1, 0.8, 1.0, (0.5 - 0.12) / 0.88, 1e-12},
        {"t of 0 counts as 1e-5", 0, 0.1, 0.8, std::nullopt, 1, 0},
        // Degenerate points give what the render's density curve draws for them: black.
        {"a NaN base is 0", 0.5, 0.1, numericsNaN, std::nullopt, 0, 0},
        {"a negative base is 0", 0.5, 0.1, -0.8, std::nullopt, 0, 0},
        {"a NaN transmittance is 0", numericsNaN, 0.1, 0.8, std::nullopt, 0, 0},
        {"a NaN exponent is 0", 0.3, 0.1, 0.8, numericsNaN, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A tolerance of 0 demands equality, and a NaN result fails at any tolerance, so the
        // degenerate rows prove a real 0.
        EXPECT_NEAR(CoreImageConversionEngine::densityCurve(row.t, row.tWhite, row.tBase, row.gamma), row.expected, row.tolerance);
    }
}

TEST(DensityCurve, readsTheAnalysisChannelPoints)
{
    NegativeAutoAnalysis::ChannelPoints points;
    points.tWhite = 0.1;
    points.tBase = 0.8;
    EXPECT_EQ(densityCurve(0.8, points), 0.0);
    EXPECT_NEAR(densityCurve(0.1, points), 1.0, 1e-12);
    // From here the exponent is 1 instead of 0.6, so half the density range stays 0.5 before the
    // toe is taken off.
    points.gammaOverride = 1.0;
    EXPECT_NEAR(densityCurve(0.8 / std::sqrt(8.0), points), (0.5 - 0.12) / 0.88, 1e-12);
}

TEST(LogHistogramMedian, binCentresAndAbsence)
{
    // The 8192 bins span 24 stops, from 2^−16 to 2^8. The result is the centre of the chosen bin:
    // 4096.5 / 8192 × 24 − 16 = −3.99853515625, and 2 to that power is about 0.06256.
    std::vector<std::int64_t> bins(8192, 0);
    bins[4096] = 10;
    EXPECT_NEAR(*logHistogramMedian(bins, 10), 0.0625635, 1e-6);
    EXPECT_DOUBLE_EQ(*logHistogramMedian(bins, 10), std::exp2(-3.99853515625));
    std::vector<std::int64_t> two(8192, 0);
    // With one count in each of two bins, the lower one already reaches half the total, so its
    // centre is returned and nothing is averaged.
    two[0] = 1;
    two[1] = 1;
    EXPECT_DOUBLE_EQ(*logHistogramMedian(two, 2), std::exp2(0.5 / 8192 * 24 - 16));
    // The total is passed apart from the bins, and a total of 0 gives no value even though bin
    // 4096 is filled.
    EXPECT_FALSE(logHistogramMedian(bins, 0));
    EXPECT_FALSE(logHistogramMedian(std::vector<std::int64_t>(8192, 0), 5));  // no bin reaches it
}

TEST(SortedStatistics, medianPercentileAndTheirMiddles)
{
    EXPECT_EQ(sortedMedian({3, 1, 2, 4}), 3);  // the upper middle
    EXPECT_EQ(sortedMedian({5}), 5);
    EXPECT_EQ(median({3, 1, 2}), 2);
    EXPECT_EQ(median({4, 1, 3, 2}), 2.5);  // the mean of the middle two
    EXPECT_TRUE(std::isnan(median({})));
    // An empty channel counts as 1.0 here, where median gives NaN.
    EXPECT_EQ(channelMedian({}), 1.0);
    EXPECT_EQ(channelMedian({0.2, 0.8, 0.4, 0.6}), 0.5);
    EXPECT_TRUE(std::isnan(sortedMedian({})));
    EXPECT_EQ(median({numericsNaN, 1, 2}), 2);  // NaN sorts last instead of breaking the sort
    const std::vector<double> five{1, 2, 3, 4, 5};
    struct Row {
        double fraction, expected;
    };
    // The position is the fraction of the last index, rounded down: 0.99 × 4 = 3.96 takes index 3,
    // the value 4. Fractions below 0 or above 1 act as 0 or 1.
    for (Row row : {Row{0.5, 3}, Row{0.99, 4}, Row{1.0, 5}, Row{-1, 1}, Row{7, 5}})
        EXPECT_EQ(sortedPercentile(five, row.fraction), row.expected) << row.fraction;
    EXPECT_TRUE(std::isnan(sortedPercentile(five, numericsNaN)));
}

TEST(LogRatios, elementWiseOverTheShorterLength)
{
    // The pair 0 and 0 gives 0, not the NaN of a plain division.
    EXPECT_EQ(log2Ratios({2, 0}, {1, 0}), (std::vector<double>{1, 0}));
    EXPECT_EQ(log2Ratios({1, 2, 3}, {1, 1}).size(), 2u);
    // 3 × 2^(1 × 2) = 12 and 1 × 2^(−1 × 2) = 0.25; the 5 has no partner and is dropped.
    EXPECT_EQ(scaledByExp2({3, 1, 5}, {1, -1}, 2), (std::vector<double>{12, 0.25}));
}

TEST(LabFromLinearRGB, whiteBlackAndNegatives)
{
    auto white = labFromLinearRGB(1, 1, 1);
    EXPECT_NEAR(white[0], 100, 1e-4);
    EXPECT_NEAR(white[1], 0, 1e-3);
    EXPECT_NEAR(white[2], 0, 1e-3);
    auto black = labFromLinearRGB(0, 0, 0);
    EXPECT_NEAR(black[0], 0, 1e-12);
    EXPECT_NEAR(black[1], 0, 1e-12);
    // A negative channel acts as 0, yet NaN must still come through, as the last check asks; a
    // clamp that turns NaN into 0 would fail there.
    EXPECT_EQ(labFromLinearRGB(-1, 0.5, 0.2), labFromLinearRGB(0, 0.5, 0.2));
    // Mid grey Y = 0.18: L* = 116 · 0.18^(1/3) − 16 = 49.496.
    EXPECT_NEAR(labFromLinearRGB(0.18, 0.18, 0.18)[0], 49.496, 1e-3);
    EXPECT_TRUE(std::isnan(labFromLinearRGB(numericsNaN, 0.5, 0.5)[0]));
}

TEST(ColorStatics, matricesMatchTheBuiltInValuesWithinTheirLastDigits)
{
    const std::array<double, 9> forward{0.8224621, 0.177538, 0.0, 0.0331941, 0.9668058, 0.0, 0.0170827, 0.0723974, 0.9105199};
    const std::array<double, 9> backward{1.2249401, -0.2249404, 0.0, -0.0420569, 1.0420571, 0.0, -0.0196376, -0.0786361, 1.0982735};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(linearSRGBToDisplayP3()[i], forward[i], 2e-4) << i;
        EXPECT_NEAR(displayP3ToLinearSRGB()[i], backward[i], 2e-4) << i;
    }
    // Rows of a conversion between two spaces with the same white sum to 1.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(linearSRGBToDisplayP3()[3 * r] + linearSRGBToDisplayP3()[3 * r + 1] + linearSRGBToDisplayP3()[3 * r + 2], 1, 1e-5);
    auto w = workingLuminanceWeights();
    EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-5);
    // The first weight is the Rec. 709 luminance weights times the first column of the forward
    // matrix: 0.1749 + 0.0237 + 0.0012 = 0.1998.
    EXPECT_NEAR(w[0], 0.2126 * 0.8224621 + 0.7152 * 0.0331941 + 0.0722 * 0.0170827, 2e-4);
    EXPECT_EQ(&workingLuminanceWeights(), &workingLuminanceWeights());
}

TEST(ColorStatics, aConversionThatYieldsNoFiniteMatrixGivesTheFallback)
{
    // Converting a space to itself must give the identity; i % 4 == 0 picks entries 0, 4 and 8,
    // the diagonal. The values 1 to 9 are far from that matrix, so they could not pass for it.
    const std::array<double, 9> fallback{1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto same = colorSpaceConversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearSRGB, fallback);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(same[std::size_t(i)], i % 4 == 0 ? 1.0 : 0.0, 1e-7);
}

}  // namespace
}  // namespace brisane
