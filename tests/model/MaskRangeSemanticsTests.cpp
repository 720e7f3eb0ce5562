/*
 * Tables of inputs and expected results pin down how range masks turn a luminance or a Lab colour
 * into a weight from 0 to 1. The first version is tested with a single luminance band or one list
 * of colour samples, the second with lists of contributions whose weights are combined by taking
 * the largest. The third version runs through the same luminance table as the second and adds its
 * own conversion from luminance to normalized lightness. Many rows feed in NaN, infinity or
 * reversed bounds, and each row's name is printed when its check fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"

using namespace brisane;

namespace {

// NaN and Inf serve only as inputs here. An expected value could not be NaN, since NaN compares
// unequal even to itself and both EXPECT_EQ and EXPECT_NEAR would fail.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

MaskColorSample sample(double l, double a, double b)
{
    MaskColorSample sample;
    sample.lightness = l;
    sample.a = a;
    sample.b = b;
    return sample;
}

// The bounds are passed on as given, without sorting or clamping, so that reversed and NaN bounds
// reach the code under test. Members not set here keep their defaults.
MaskLuminanceRangeContribution luminanceContribution(double lower, double upper)
{
    MaskLuminanceRangeContribution contribution;
    contribution.baseLower = lower;
    contribution.baseUpper = upper;
    return contribution;
}

// Takes the list by value and moves it into the contribution, so a row can write its samples in
// place. The radius may be NaN, which the second version has to cope with.
MaskColorRangeContribution colorContribution(std::vector<MaskColorSample> representatives, double radius)
{
    MaskColorRangeContribution contribution;
    contribution.representatives = std::move(representatives);
    contribution.baseRadius = radius;
    return contribution;
}

}  // namespace

// The identifiers are spelled out in full, so changing a version constant without changing this
// test fails.
TEST(MaskRangeSemantics, VersionIdentifiers)
{
    EXPECT_EQ(MaskRangeSemantics::version, "range-mask-linear-srgb-lab-d65-v1");
    EXPECT_EQ(MaskRangeSemanticsV2::version, "range-mask-contribution-union-linear-srgb-lab-d65-v2");
    EXPECT_EQ(MaskRangeSemanticsV3::version, "range-mask-contribution-union-lstar-d65-v3");
}

// Non-finite bounds become 0 first, then the pair is put in order and limited to 0…1. With NaN and
// 1.5 that gives 0 and 1; with Inf and -Inf both ends become 0, so infinity is not clamped to 1.
// Exact comparison works because the results are either an input or a limit.
TEST(MaskRangeSemantics, CanonicalLuminanceBounds)
{
    struct Row {
        std::string name;
        double lower, upper, expectedLower, expectedUpper;
    };
    const std::vector<Row> rows = {
        {"ordered", 0.2, 0.8, 0.2, 0.8},
        {"swapped", 0.8, 0.2, 0.2, 0.8},
        {"NaN and above one", NaN, 1.5, 0, 1},
        {"infinities become zero", Inf, -Inf, 0, 0},
        {"below zero", -0.3, 0.4, 0, 0.4},
        {"equal", 0.5, 0.5, 0.5, 0.5},
    };
    for (const Row& row : rows) {
        const auto bounds = MaskRangeSemantics::canonicalLuminanceBounds(row.lower, row.upper);
        EXPECT_EQ(bounds.lower, row.expectedLower) << row.name;
        EXPECT_EQ(bounds.upper, row.expectedUpper) << row.name;
    }
}

// The first argument is the dragged value and the second the handle that stays put. A lower handle
// dragged to 0.7 against an upper one at 0.5 stops at 0.5 instead of swapping the two, and an
// upper handle dragged to 0.3 stops there as well. Values outside 0…1 are clamped, and NaN counts
// as 0.
TEST(MaskRangeSemantics, DraggedHandleStopsAtTheFixedOne)
{
    EXPECT_EQ(MaskRangeSemantics::movingLower(0.7, 0.5), 0.5);
    EXPECT_EQ(MaskRangeSemantics::movingLower(0.3, 0.5), 0.3);
    EXPECT_EQ(MaskRangeSemantics::movingLower(-2, 0.5), 0);
    EXPECT_EQ(MaskRangeSemantics::movingLower(NaN, 0.5), 0);
    EXPECT_EQ(MaskRangeSemantics::movingUpper(0.3, 0.5), 0.5);
    EXPECT_EQ(MaskRangeSemantics::movingUpper(0.9, 0.5), 0.9);
    EXPECT_EQ(MaskRangeSemantics::movingUpper(7, 0.5), 1);
}

TEST(MaskRangeSemantics, FirstVersionLuminanceMembership)
{
    struct Row {
        std::string name;
        double x, lower, upper, lowFeather, highFeather, expected;
    };
    // s(u) = u²(3 − 2u): s(0.5) = 0.5, s(0.25) = 0.15625, s(0.75) = 0.84375.
    const std::vector<Row> rows = {
        {"inside", 0.3, 0.2, 0.4, 0.1, 0, 1},
        {"on the upper bound", 0.4, 0.2, 0.4, 0.1, 0, 1},
        {"on the lower bound", 0.2, 0.2, 0.4, 0.1, 0, 1},
        {"half way down the low feather", 0.15, 0.2, 0.4, 0.1, 0, 0.5},
        {"a quarter into the low feather", 0.125, 0.2, 0.4, 0.1, 0, 0.15625},
        {"below the low feather", 0.05, 0.2, 0.4, 0.1, 0, 0},
        {"above with a hard upper edge", 0.41, 0.2, 0.4, 0.1, 0, 0},
        {"a quarter into the high feather", 0.425, 0.2, 0.4, 0, 0.1, 0.84375},
        {"half way into the high feather", 0.45, 0.2, 0.4, 0, 0.1, 0.5},
        {"past the high feather", 0.5, 0.2, 0.4, 0, 0.1, 0},
        {"NaN high feather is hard", 0.41, 0.2, 0.4, 0, NaN, 0},
        {"negative low feather is hard", 0.19, 0.2, 0.4, -0.1, 0, 0},
        {"infinite low feather is hard", 0.19, 0.2, 0.4, Inf, 0, 0},
        {"bounds given in reverse", 0.3, 0.4, 0.2, 0, 0, 1},
        {"NaN luminance", NaN, 0, 1, 0.1, 0.1, 0},
        {"infinite luminance", Inf, 0, 1, 0.1, 0.1, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(MaskRangeSemantics::luminanceMembership(row.x, row.lower, row.upper, row.lowFeather,
                                                            row.highFeather),
                    row.expected, 1e-12)
            << row.name;
}

TEST(MaskRangeSemantics, FirstVersionColorMembership)
{
    // (50, 3, 4) lies at distance 5 from the sample (50, 0, 0).
    const std::vector<MaskColorSample> one = {sample(50, 0, 0)};
    // Eight samples far from the pixel fill the list before the one that matches it exactly. At
    // tolerance 0 the match would give 1 if it were used, so the expected 0 shows that only the
    // first eight samples count.
    std::vector<MaskColorSample> nineWithTheMatchLast(8, sample(0, 100, 100));
    nineWithTheMatchLast.push_back(sample(50, 3, 4));
    // One non-finite component is enough to make a sample unusable, whichever component it is.
    const std::vector<MaskColorSample> unusable = {sample(NaN, 0, 0), sample(50, Inf, 0)};
    const std::vector<MaskColorSample> unusableThenUsable = {sample(NaN, 0, 0), sample(50, 0, 0)};

    struct Row {
        std::string name;
        // Rows point to the lists declared above rather than holding copies, so those lists have
        // to outlive the table.
        const std::vector<MaskColorSample>* samples;
        double l, a, b, tolerance, feather, expected;
    };
    // Beyond the tolerance the weight is 1 − s((distance − tolerance) / feather). At distance 5,
    // tolerance 4 and feather 4 that is 1 − s(0.25) = 0.84375. The feather is capped at 100:
    // distance 50 with feather 250 gives 1 − s(50/100) = 0.5. From 300 up, the tolerance is no
    // longer compared with the distance and selects every finite pixel, provided one finite sample
    // exists.
    const std::vector<Row> rows = {
        {"within tolerance", &one, 50, 3, 4, 5, 0, 1},
        {"just outside a hard edge", &one, 50, 3, 4, 4.99, 0, 0},
        {"half way through the feather", &one, 50, 3, 4, 4, 2, 0.5},
        {"a quarter through the feather", &one, 50, 3, 4, 4, 4, 0.84375},
        {"past the feather", &one, 50, 3, 4, 2, 3, 0},
        {"zero feather is hard", &one, 50, 3, 4, 4, 0, 0},
        {"NaN feather is hard", &one, 50, 3, 4, 4, NaN, 0},
        {"feather 250 is used as 100", &one, 100, 0, 0, 0, 250, 0.5},
        {"zero tolerance, exactly on the sample", &one, 50, 0, 0, 0, 2, 1},
        {"tolerance 300 selects every colour", &one, -500, 900, 900, 300, 0, 1},
        {"tolerance above 300 too", &one, 0, 0, 1e6, 1000, 0, 1},
        {"infinite tolerance counts as zero", &one, 50, 3, 4, Inf, 0, 0},
        {"NaN tolerance counts as zero", &one, 50, 0, 0, NaN, 0, 1},
        {"a ninth sample takes no part", &nineWithTheMatchLast, 50, 3, 4, 0, 0, 0},
        {"no finite sample, even at 300", &unusable, 50, 0, 0, 300, 0, 0},
        {"non-finite samples are skipped", &unusableThenUsable, 50, 3, 4, 5, 0, 1},
        {"NaN pixel", &one, NaN, 0, 0, 300, 10, 0},
        {"infinite pixel", &one, 50, -Inf, 0, 300, 10, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(MaskRangeSemantics::colorMembership(row.l, row.a, row.b, *row.samples, row.tolerance,
                                                        row.feather),
                    row.expected, 1e-12)
            << row.name;
    // An empty list selects nothing, even at tolerance 300.
    EXPECT_EQ(MaskRangeSemantics::colorMembership(50, 0, 0, {}, 300, 10), 0) << "no samples";
}

TEST(MaskRangeSemanticsV2, EffectiveLuminanceBounds)
{
    struct Row {
        std::string name;
        double lower, upper, lowExpansion, highExpansion, expectedLower, expectedUpper;
    };
    const std::vector<Row> rows = {
        {"no expansion", 0.4, 0.6, 0, 0, 0.4, 0.6},
        {"widened", 0.4, 0.6, 0.1, 0.2, 0.3, 0.8},
        {"narrowing stops at the midpoint", 0.4, 0.6, -0.5, 0, 0.5, 0.6},
        {"narrowing the top stops at the midpoint", 0.4, 0.6, 0, -0.5, 0.4, 0.5},
        {"NaN expansions count as zero", 0.4, 0.6, NaN, Inf, 0.4, 0.6},
        {"widening is clamped to 0…1", 0.1, 0.9, 0.5, 0.5, 0, 1},
        {"reversed base bounds", 0.6, 0.4, 0.1, 0, 0.3, 0.6},
    };
    for (const Row& row : rows) {
        const auto bounds = MaskRangeSemanticsV2::effectiveLuminanceBounds(
            luminanceContribution(row.lower, row.upper), row.lowExpansion, row.highExpansion);
        EXPECT_NEAR(bounds.lower, row.expectedLower, 1e-12) << row.name;
        EXPECT_NEAR(bounds.upper, row.expectedUpper, 1e-12) << row.name;
    }
}

TEST(MaskRangeSemanticsV2, LuminanceMembershipIsTheUnionOfContributions)
{
    const std::vector<MaskLuminanceRangeContribution> two = {luminanceContribution(0.1, 0.2),
                                                             luminanceContribution(0.5, 0.6)};
    // Here a NaN bound drops the whole contribution. If it were read as 0, as the first version's
    // canonical bounds do, the band would be 0…0.9 and 0.8 would weigh 1 instead of the expected
    // 0.
    const std::vector<MaskLuminanceRangeContribution> withNaN = {luminanceContribution(NaN, 0.9),
                                                                 luminanceContribution(0.5, 0.6)};
    struct Row {
        std::string name;
        const std::vector<MaskLuminanceRangeContribution>* contributions;
        double x, lowExpansion, highExpansion, lowFeather, highFeather, expected;
    };
    const std::vector<Row> rows = {
        {"inside the second", &two, 0.55, 0, 0, 0, 0, 1},
        {"between, hard edges", &two, 0.3, 0, 0, 0, 0, 0},
        // 0.3 is half way into the first one's high feather (0.2) and a quarter of the way
        // into the second one's low feather (0.4 → 0.5, from 0.1 below): the larger wins.
        {"between, the larger feather value wins", &two, 0.3, 0, 0, 0.4, 0.2, 0.5},
        {"between, the low feather of the second", &two, 0.45, 0, 0, 0.1, 0, 0.5},
        {"expansion widens every contribution", &two, 0.25, 0, 0.05, 0, 0, 1},
        {"a NaN bound skips that contribution", &withNaN, 0.8, 0, 0, 0, 0, 0},
        {"NaN luminance", &two, NaN, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(MaskRangeSemanticsV2::luminanceMembership(row.x, *row.contributions, row.lowExpansion,
                                                              row.highExpansion, row.lowFeather, row.highFeather),
                    row.expected, 1e-12)
            << row.name;
        // The third version has to agree with the second on every row, so a change to the union
        // rule in one of them alone fails here.
        EXPECT_NEAR(MaskRangeSemanticsV3::luminanceMembership(row.x, *row.contributions, row.lowExpansion,
                                                              row.highExpansion, row.lowFeather, row.highFeather),
                    row.expected, 1e-12)
            << "third version, " << row.name;
    }
    EXPECT_EQ(MaskRangeSemanticsV2::luminanceMembership(0.5, {}, 0, 0, 1, 1), 0) << "no contributions";
}

// The effective radius is the base radius plus the expansion, not less than 0: 10 − 15 becomes 0,
// so an exact match still weighs 1 and distance 5 with feather 10 gives 0.5. A NaN radius drops
// its contribution instead of counting as 0, which is why even a pixel right on the sample weighs
// 0. With two contributions the weights 0.31640625 and 0.5 give 0.5, so they are not added up.
TEST(MaskRangeSemanticsV2, ColorMembershipIsTheUnionOfContributions)
{
    const auto exact = sample(50, 0, 0);
    struct Row {
        std::string name;
        std::vector<MaskColorRangeContribution> contributions;
        double l, a, b, expansion, feather, expected;
    };
    const std::vector<Row> rows = {
        {"within the radius", {colorContribution({exact}, 5)}, 50, 3, 4, 0, 0, 1},
        {"expansion widens the radius", {colorContribution({exact}, 4)}, 50, 3, 4, 1, 0, 1},
        {"NaN expansion counts as zero", {colorContribution({exact}, 4)}, 50, 3, 4, NaN, 0, 0},
        {"NaN radius is ignored", {colorContribution({exact}, NaN)}, 50, 0, 0, 0, 10, 0},
        {"radius 10 with expansion -15: exact match", {colorContribution({exact}, 10)}, 50, 0, 0, -15, 0, 1},
        {"radius 10 with expansion -15: near miss", {colorContribution({exact}, 10)}, 50, 3, 4, -15, 0, 0},
        {"radius 10 with expansion -15: feathered", {colorContribution({exact}, 10)}, 50, 3, 4, -15, 10, 0.5},
        {"radius 300 selects everything", {colorContribution({exact}, 300)}, 0, 500, 500, 0, 0, 1},
        {"no finite representative", {colorContribution({sample(NaN, 0, 0)}, 300)}, 50, 0, 0, 0, 0, 0},
        {"feather capped at 100", {colorContribution({exact}, 0)}, 100, 0, 0, 0, 400, 0.5},
        // Distances 5 and 4, radius 0, feather 8: s(5/8) = 0.68359375 and s(1/2) = 0.5.
        {"the first of two contributions alone", {colorContribution({exact}, 0)}, 50, 3, 4, 0, 8, 0.31640625},
        {"the larger of two contributions",
         {colorContribution({exact}, 0), colorContribution({sample(50, 3, 0)}, 0)},
         50, 3, 4, 0, 8, 0.5},
        {"NaN pixel", {colorContribution({exact}, 300)}, NaN, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(MaskRangeSemanticsV2::colorMembership(row.l, row.a, row.b, row.contributions, row.expansion,
                                                          row.feather),
                    row.expected, 1e-12)
            << row.name;
}

// The result is L* divided by 100, with luminance limited to at most 1. For 0.18, above the linear
// segment, L* is 116 · ∛0.18 − 16 ≈ 49.50, hence 0.494961. Infinity gives 0 rather than white,
// unlike a finite value above 1. Rows with tolerance 0 require the exact result.
TEST(MaskRangeSemanticsV3, NormalizedLightness)
{
    struct Row {
        std::string name;
        double luminance, expected, tolerance;
    };
    const std::vector<Row> rows = {
        {"18% grey is L* 49.50", 0.18, 0.494961, 1e-6},
        {"white", 1, 1, 1e-15},
        {"black", 0, 0, 1e-15},
        {"negative is black", -1, 0, 0},
        {"above white is white", 4, 1, 1e-15},
        {"NaN", NaN, 0, 0},
        {"infinity", Inf, 0, 0},
        // Below 216/24389, L* = (24389/27) Y: 0.008 → 7.226370…
        {"linear segment", 0.008, 0.0722637037, 1e-9},
        {"just above the joint (cube root)", 0.5, 0.7606926101, 1e-9},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(MaskRangeSemanticsV3::normalizedLightness(row.luminance), row.expected, row.tolerance)
            << row.name;
}
