/*
 * Checks the numbers behind the tone curve, from single values up to finished tables. The sRGB
 * transfer functions come first, then the parametric curve with its region weights and the point
 * curve; both curves feed the RGB table, while the luminance table uses its own points and is read
 * by luminanceStageScale. The last tests convert four-region settings to the five-region model and
 * use parametricValue to compare the shapes before and after. Expected values are worked out by
 * hand or from a separate formula here, so the evaluator is not measured against itself alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Brisane/model/ToneCurveEvaluator.h"
#include "Brisane/model/ToneCurveSettings.h"

namespace eval = brisane::ToneCurveEvaluator;
using brisane::ToneCurveChannel;
using brisane::ToneCurveParametricModel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;
using Points = std::vector<ToneCurvePoint>;

namespace {

constexpr double nanAdjustment = std::numeric_limits<double>::quiet_NaN();

// sRGB decoding of a few encoded values (IEC 61966-2-1), worked out separately.
constexpr double decodedHalf = 0.21404114048223255;          // 0.5
constexpr double decodedThreeQuarters = 0.5225215539683921;  // 0.75

// The default settings use the five-region model with boundaries 0.2, 0.4, 0.6 and 0.8, so the
// model and three boundaries are replaced together. The fourth, lightBoundary, keeps its default,
// because the four-region weights are tested with three boundaries.
ToneCurveSettings fourRegion()
{
    ToneCurveSettings s;
    s.parametricModel = ToneCurveParametricModel::fourRegion;
    s.shadowBoundary = 0.25;
    s.midpointBoundary = 0.5;
    s.highlightBoundary = 0.75;
    return s;
}

// Quintic step from 0 to 1 whose first and second derivatives are zero at both ends, so regions
// join without a visible kink. At t = 0.5 it gives 0.125 * (10 - 7.5 + 1.5) = 0.5. The clamp makes
// arguments outside 0 to 1 return exactly 0 or 1, which the taper formula in RegionWeights relies
// on.
double smoother(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * t * (10 - 15 * t + 6 * t * t);
}

}  // namespace

TEST(ToneCurveEvaluator, Constants)
{
    EXPECT_EQ(eval::sampleCount, 1024);
    // The largest shift that one region can give: an amount of 100 at full weight moves the value
    // by 0.18, as the rows in AmountsAreLimited show.
    EXPECT_EQ(eval::parametricAuthority, 0.18);
}

TEST(ToneCurveEvaluator, TransferFunctionsMatchTheStandard)
{
    EXPECT_NEAR(eval::decode(0.5), decodedHalf, 1e-15);
    EXPECT_NEAR(eval::decode(0.75), decodedThreeQuarters, 1e-15);
    // 0.04045 and 0.0031308 are the limits between the straight and the power part of sRGB. The
    // two parts do not meet exactly there, so these checks show that each limit itself belongs to
    // the straight part.
    EXPECT_DOUBLE_EQ(eval::decode(0.04045), 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(eval::encode(0.0031308), 12.92 * 0.0031308);
    EXPECT_NEAR(eval::encode(decodedHalf), 0.5, 1e-12);
}

TEST(ToneCurveEvaluator, DefaultCurveIsTheIdentity)
{
    ToneCurveSettings s;
    for (int i = 0; i <= 100; ++i) {
        double x = i / 100.0;
        EXPECT_DOUBLE_EQ(eval::parametricValue(x, s), x) << x;
        EXPECT_NEAR(eval::pointValue(x, {}), x, 1e-15) << x;
    }
    std::vector<float> lut = eval::linearRGBLUT(s, 1024);
    ASSERT_EQ(lut.size(), 3u * 1024u);
    // Entries are interleaved as red, green, blue, and entry i stands for linear input i / 1023,
    // so the last one is exactly 1. The looser tolerance allows for float storage and for the trip
    // through the encoded form.
    for (int i = 0; i < 1024; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(lut[3 * i + c], i / 1023.0, 1e-6) << i;

    std::vector<float> luminance = eval::luminanceEncodedLUT(s, 1024);
    ASSERT_EQ(luminance.size(), 1024u);
    // The scale is output luminance over input luminance, so an identity table must give 1. The
    // values reach down to 1e-5, the smallest divisor used, where errors from interpolating the
    // table weigh most.
    for (double l : {1e-5, 1e-4, 0.003, 0.01, 0.18, 0.5, 0.9, 1.0})
        EXPECT_NEAR(eval::luminanceStageScale(l, luminance), 1.0, 1e-4) << l;
}

// Exact equality is intended: black and white must stay fixed for any amount, including those
// beyond 100. It holds because all region weights are zero at both ends, as RegionWeights checks.
TEST(ToneCurveEvaluator, ParametricEndsNeverMove)
{
    for (double amount : {-250.0, -100.0, -37.0, 55.0, 100.0, 150.0}) {
        ToneCurveSettings s;
        s.parametricShadows = s.parametricDarks = s.parametricMidtones = amount;
        s.parametricLights = s.parametricHighlights = amount;
        EXPECT_EQ(eval::parametricValue(0.0, s), 0.0) << amount;
        EXPECT_EQ(eval::parametricValue(1.0, s), 1.0) << amount;
        ToneCurveSettings f = fourRegion();
        f.parametricShadows = f.parametricDarks = f.parametricLights = f.parametricHighlights = amount;
        EXPECT_EQ(eval::parametricValue(0.0, f), 0.0) << amount;
        EXPECT_EQ(eval::parametricValue(1.0, f), 1.0) << amount;
    }
}

TEST(ToneCurveEvaluator, RegionWeights)
{
    for (const ToneCurveSettings& s : {ToneCurveSettings(), fourRegion()}) {
        const bool five = s.parametricModel == ToneCurveParametricModel::fiveRegion;
        // One list of inner boundaries per model; n boundaries make n + 1 regions, hence the size
        // check below.
        const std::vector<double> b = five ? std::vector<double>{0.2, 0.4, 0.6, 0.8}
                                           : std::vector<double>{0.25, 0.5, 0.75};
        for (int i = 0; i <= 200; ++i) {
            double x = i / 200.0;
            std::vector<double> w = eval::parametricRegionWeights(x, s);
            ASSERT_EQ(w.size(), b.size() + 1);
            double sum = 0;
            for (double weight : w) {
                EXPECT_GE(weight, 0.0);
                sum += weight;
            }
            // The weights add up to 1 between the first and last boundary and fade to 0 at both
            // ends. With the five-region boundaries, x = 0.1 is halfway to 0.2, so the sum is
            // smoother(0.5) * 1 = 0.5.
            double tapers = smoother(x / b.front()) * (1 - smoother((x - b.back()) / (1 - b.back())));
            EXPECT_NEAR(sum, tapers, 1e-12) << x;
        }
        // The middle of each inner region belongs to it alone.
        for (std::size_t k = 1; k + 1 < b.size() + 1; ++k) {
            // Region k lies between boundaries k - 1 and k, so the loop leaves out the two outer
            // regions. The middles are 0.3, 0.5 and 0.7 for five regions, and 0.375 and 0.625 for
            // four.
            double middle = (b[k - 1] + b[k]) / 2;
            std::vector<double> w = eval::parametricRegionWeights(middle, s);
            for (std::size_t j = 0; j < w.size(); ++j)
                EXPECT_NEAR(w[j], j == k ? 1.0 : 0.0, 1e-12) << "region " << k << " weight " << j;
        }
        // Inputs outside the range behave like the ends: the weights are exactly 0, so the
        // parametric amounts have nothing to act on there.
        for (double x : {0.0, 1.0, -3.0, 4.0})
            for (double weight : eval::parametricRegionWeights(x, s))
                EXPECT_EQ(weight, 0.0) << x;
    }
}

TEST(ToneCurveEvaluator, AmountsAreLimited)
{
    struct Row {
        const char* name;
        double midtones;
        double expected;  // the parametric value at x = 0.5, the middle of the midtones region
    };
    // At 0.5 the midtones weight is 1, so the result is 0.5 + 0.18 * amount / 100, with the amount
    // limited to -100 to 100 first. An amount of 50 gives 0.5 + 0.09 = 0.59, and -250 counts as
    // -100 and gives 0.32.
    const Row rows[] = {
        {"100 lifts by 0.18", 100, 0.68},  {"150 acts as 100", 150, 0.68}, {"-100 lowers by 0.18", -100, 0.32},
        {"-250 acts as -100", -250, 0.32}, {"50 lifts by 0.09", 50, 0.59}, {"NaN acts as 0", nanAdjustment, 0.5},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s;
        s.parametricMidtones = row.midtones;
        EXPECT_NEAR(eval::parametricValue(0.5, s), row.expected, 1e-12) << row.name;
    }
    ToneCurveSettings f = fourRegion();
    f.parametricDarks = 50;
    f.parametricMidtones = 100;  // not part of the four-region curve
    // 0.375 is the middle of the darks region, from 0.25 to 0.5, so the amount 50 adds its full
    // 0.5 * 0.18. At 0.875, in the top region, nothing moves.
    EXPECT_NEAR(eval::parametricValue(0.375, f), 0.375 + 0.09, 1e-12);
    EXPECT_NEAR(eval::parametricValue(0.875, f), 0.875, 1e-12);
}

// The table covers exact hits, clamped input and awkward lists. A single point gets the end points
// (0, 0) and (1, 1) added, so it gives the same result as the list written out in full. In the
// rows with a flat start, an unlimited end tangent would be 1.5 * 0 - 0.5 * 2 = -1 and would pull
// the curve below zero; it has to be 0 for either sign of zero.
TEST(ToneCurveEvaluator, PointCurveTable)
{
    struct Row {
        const char* name;
        Points points;
        double x;
        double expected;
    };
    // For the first row, x = 0.25 is the middle of a segment of width 0.5. The cubic there is the
    // mean of the end values plus width / 8 times the difference of the tangents: 0.4 + 0.0625 *
    // (2.2 - 0.64) = 0.4975.
    const Row rows[] = {
        // h = 0.5, 0.5; slopes 1.6, 0.4; tangents 2.2 (end), 0.64 (harmonic), 0 (end, pointing back).
        {"monotone rise, first segment", {{0, 0}, {0.5, 0.8}, {1, 1}}, 0.25, 0.4975},
        {"through a point", {{0, 0}, {0.5, 0.8}, {1, 1}}, 0.5, 0.8},
        {"two points are linear", {{0.0, 0.2}, {1.0, 0.6}}, 0.25, 0.3},
        {"input clamped below", {{0, 0.1}, {0.5, 0.8}, {1, 1}}, -2.0, 0.1},
        {"input clamped above", {{0, 0.1}, {0.5, 0.8}, {1, 0.9}}, 7.0, 0.9},
        {"peak is exact", {{0, 0}, {0.5, 1}, {1, 0}}, 0.5, 1.0},
        {"unsanitised list is sanitised", {{0.5, 0.8}}, 0.5, 0.8},
        {"flat first segment with a -0 point stays flat", {{0, 0}, {0.5, -0.0}, {1, 1}}, 0.25, 0.0},
        {"flat first segment with a +0 point stays flat", {{0, 0}, {0.5, 0.0}, {1, 1}}, 0.25, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(eval::pointValue(row.x, row.points), row.expected, 1e-12) << row.name;
}

TEST(ToneCurveEvaluator, PointCurveStaysInRangeAndMonotone)
{
    // Starts below every permitted value, so the first sample passes the monotone check.
    double previous = -1;
    for (int i = 0; i <= 1000; ++i) {
        double v = eval::pointValue(i / 1000.0, {{0, 0}, {0.5, 0.8}, {1, 1}});
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        EXPECT_GE(v, previous) << i;
        previous = v;
        // The slopes change sign at the middle point, where a nonzero tangent would carry the
        // curve above 1 on one side.
        double peak = eval::pointValue(i / 1000.0, {{0, 0}, {0.5, 1}, {1, 0}});
        EXPECT_GE(peak, 0.0);
        EXPECT_LE(peak, 1.0);
    }
    // A sharp turn with uneven spacing: the end tangent limit keeps the value in range.
    Points turn{{0, 0}, {0.1, 0.9}, {0.2, 0.95}, {1, 0.1}};
    // The list rises and then falls, so the range is checked but not the direction.
    for (int i = 0; i <= 1000; ++i) {
        double v = eval::pointValue(i / 1000.0, turn);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(ToneCurveEvaluator, RGBTableSizeAndCompositionOrder)
{
    // Sample counts below 2 are raised to 2, since a table needs both its ends; two entries of
    // three channels make 6 floats.
    for (int samples : {-4, 0, 1, 2})
        EXPECT_EQ(eval::linearRGBLUT(ToneCurveSettings(), samples).size(), 6u) << samples;
    EXPECT_EQ(eval::linearRGBLUT(ToneCurveSettings(), 3).size(), 9u);

    // Master halves the encoded value; red then maps c to 0.5 + 0.5c. Red = master first.
    ToneCurveSettings s;
    s.setPoints({{0, 0}, {1, 0.5}}, ToneCurveChannel::master);
    s.setPoints({{0, 0.5}, {1, 1}}, ToneCurveChannel::red);
    // With two samples, indexes 0 to 2 hold black and 3 to 5 hold white. White becomes 0.5 through
    // master and then 0.5 + 0.25 = 0.75 through red. In the other order red would leave 1 and
    // master would make it 0.5, so lut[3] tells the two orders apart.
    std::vector<float> lut = eval::linearRGBLUT(s, 2);
    ASSERT_EQ(lut.size(), 6u);
    EXPECT_NEAR(lut[0], decodedHalf, 1e-6);            // red of black
    EXPECT_NEAR(lut[1], 0.0, 1e-7);                    // green of black
    EXPECT_NEAR(lut[3], decodedThreeQuarters, 1e-6);  // red of white
    EXPECT_NEAR(lut[4], decodedHalf, 1e-6);            // green of white
    EXPECT_NEAR(lut[5], decodedHalf, 1e-6);            // blue of white
}

TEST(ToneCurveEvaluator, LuminanceTable)
{
    for (int samples : {-1, 0, 1, 2})
        EXPECT_EQ(eval::luminanceEncodedLUT(ToneCurveSettings(), samples).size(), 2u) << samples;
    ToneCurveSettings s;
    s.setPoints({{0, 0}, {1, 0.5}}, ToneCurveChannel::luminance);
    s.parametricMidtones = 100;  // plays no part
    // Lifts every master value to 1. If it leaked into the luminance table, all entries would be 1
    // instead of the halved ramp below.
    s.setPoints({{0, 1}, {1, 1}}, ToneCurveChannel::master);
    std::vector<float> lut = eval::luminanceEncodedLUT(s, 5);
    ASSERT_EQ(lut.size(), 5u);
    // The inputs 0, 0.25, 0.5, 0.75 and 1 are halved, and all results are exact in binary, so the
    // floats can be compared without a tolerance.
    EXPECT_EQ(lut, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f}));
}

TEST(ToneCurveEvaluator, LuminanceStageScale)
{
    // A table with fewer than two entries cannot be interpolated; the scale is then 1, which
    // leaves the colour unchanged.
    EXPECT_EQ(eval::luminanceStageScale(0.5, {}), 1.0);
    EXPECT_EQ(eval::luminanceStageScale(0.5, {0.3f}), 1.0);
    // Luminance 0 reads entry 0 and divides by 1e-5.
    EXPECT_NEAR(eval::luminanceStageScale(0.0, {0.02f, 1.0f}), 154.7987616099071, 1e-4);
    // Negative and NaN luminance count as 0, so they give the same result as the line above: 0.02
    // / 12.92 / 1e-5, about 154.8.
    EXPECT_NEAR(eval::luminanceStageScale(-3.0, {0.02f, 1.0f}), 154.7987616099071, 1e-4);
    EXPECT_NEAR(eval::luminanceStageScale(nanAdjustment, {0.02f, 1.0f}), 154.7987616099071, 1e-4);
    // A table that maps encoded 1 to 0.75 at the top: luminance 1 gives decode(0.75) / 1.
    EXPECT_NEAR(eval::luminanceStageScale(1.0, {0.0f, 0.75f}), decodedThreeQuarters, 1e-7);
    // The limit of 1 applies to the divisor as well as to the table lookup; dividing by the raw 5
    // would give a fifth of this value.
    EXPECT_NEAR(eval::luminanceStageScale(5.0, {0.0f, 0.75f}), decodedThreeQuarters, 1e-7);
    // Encoded 0.5 falls between entries: halfway between 0.25 and 0.75 of a three-entry table.
    EXPECT_NEAR(eval::luminanceStageScale(decodedHalf, {0.0f, 0.5f, 0.5f}), decodedHalf / decodedHalf, 1e-7);
}

TEST(ToneCurveEvaluator, UpgradeOfAFlatFourRegionCurve)
{
    ToneCurveSettings s = fourRegion();
    s.setPoints({{0.5, 0.7}}, ToneCurveChannel::green);
    s.upgradeToFiveRegion();
    EXPECT_EQ(s.parametricModel, ToneCurveParametricModel::fiveRegion);
    // The outer boundaries stay and the span between them is cut into thirds: 0.25 to 0.75 gives
    // inner boundaries at about 0.4167 and 0.5833.
    EXPECT_NEAR(s.shadowBoundary, 0.25, 1e-12);
    EXPECT_NEAR(s.midpointBoundary, 0.5 - 0.25 / 3, 1e-12);
    EXPECT_NEAR(s.lightBoundary, 0.5 + 0.25 / 3, 1e-12);
    EXPECT_NEAR(s.highlightBoundary, 0.75, 1e-12);
    for (double amount : {s.parametricShadows, s.parametricDarks, s.parametricMidtones, s.parametricLights,
                          s.parametricHighlights})
        EXPECT_NEAR(amount, 0.0, 1e-9);
    // setPoints had already added the two end points; the upgrade touches the parametric part and
    // leaves the point lists as they are.
    EXPECT_EQ(s.greenPoints, (Points{{0, 0}, {0.5, 0.7}, {1, 1}}));
}

TEST(ToneCurveEvaluator, UpgradeOfAFiveRegionCurveChangesNothing)
{
    // The model is already the five-region one, so the call must leave even an unusual boundary
    // and a nonzero amount exactly as set.
    ToneCurveSettings s;
    s.parametricDarks = 40;
    s.shadowBoundary = 0.1;
    ToneCurveSettings before = s;
    s.upgradeToFiveRegion();
    EXPECT_EQ(s, before);
}

TEST(ToneCurveEvaluator, UpgradeFitsTheFourRegionShape)
{
    struct Row {
        const char* name;
        double shadows, darks, lights, highlights;
    };
    const Row rows[] = {
        {"darks lifted", 0, 50, 0, 0},
        {"s-curve", -30, -20, 20, 30},
        {"highlights pulled down", 0, 0, 0, -80},
    };
    // The two models place their regions differently, so the upgrade is a fit and not an exact
    // conversion. The bound of 0.02 is small beside the shift of 0.09 that an amount of 50 gives.
    for (const Row& row : rows) {
        ToneCurveSettings original = fourRegion();
        original.parametricShadows = row.shadows;
        original.parametricDarks = row.darks;
        original.parametricLights = row.lights;
        original.parametricHighlights = row.highlights;
        ToneCurveSettings upgraded = original;
        upgraded.upgradeToFiveRegion();
        EXPECT_EQ(upgraded.parametricModel, ToneCurveParametricModel::fiveRegion) << row.name;
        double worst = 0;
        // Steps of 1 / 256 are exact in binary and include both ends and the old boundaries at
        // 0.25, 0.5 and 0.75.
        for (int i = 0; i <= 256; ++i) {
            double x = i / 256.0;
            worst = std::max(worst, std::abs(eval::parametricValue(x, upgraded) - eval::parametricValue(x, original)));
        }
        EXPECT_LT(worst, 0.02) << row.name;
        // Rules out a result whose amounts are all close to zero, which would mean that the
        // adjustments had been dropped instead of fitted.
        EXPECT_GT(std::abs(upgraded.parametricShadows) + std::abs(upgraded.parametricDarks) +
                      std::abs(upgraded.parametricMidtones) + std::abs(upgraded.parametricLights) +
                      std::abs(upgraded.parametricHighlights),
                  1.0)
            << row.name;
        // After the first call the model is five-region, so a second one must change nothing;
        // refitting would let the values drift with each call.
        ToneCurveSettings again = upgraded;
        again.upgradeToFiveRegion();
        EXPECT_EQ(again, upgraded) << row.name;
    }
}
