// Range-mask samples of a point and of a box, on measuring images whose pixels are known.
#include <cmath>
#include <optional>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

#include "Brisane/analysis/RangeMaskSampleError.h"
#include "Brisane/analysis/RangeMaskSampling.h"
#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "MeasurementTestImages.h"

namespace brisane {
namespace {

using SampleCase = RangeMaskSampleError::Case;
using test::Colour;

// One context serves all the calls in these tests. It is const, so no test can alter it for the
// next.
const RenderContext sampleContext;
const Colour sampleGrey{0.3f, 0.3f, 0.3f};

// Turns a thrown refusal into a value, so that a table can hold the expected outcome beside its
// input; nullopt means the patch was measured. The measurement itself is dropped. An exception of
// another type is not caught here and fails the test that called.
std::optional<SampleCase> patchFailure(const RenderImage& image, double x, double y)
{
    try {
        performRangeMaskPatchMeasurement(sampleContext, image, x, y);
        return std::nullopt;
    } catch (const RangeMaskSampleError& error) {
        return error.errorCase();
    }
}

// The counterpart of patchFailure for a box, with the same meaning of nullopt.
std::optional<SampleCase> regionFailure(const RenderImage& image, const Rect& rect)
{
    try {
        performRangeMaskRegionMeasurement(sampleContext, image, rect);
        return std::nullopt;
    } catch (const RangeMaskSampleError& error) {
        return error.errorCase();
    }
}

// Straight-line distance between two linear RGB colours after conversion to Lab. The nested hypot
// gives the root of the three squared differences. The tolerance tests derive their expected
// values from it.
double labDistance(Colour p, Colour q)
{
    const auto a = labFromLinearRGB(p[0], p[1], p[2]);
    const auto b = labFromLinearRGB(q[0], q[1], q[2]);
    return std::hypot(a[0] - b[0], std::hypot(a[1] - b[1], a[2] - b[2]));
}

TEST(RangeMaskSampleErrors, SayWhatToDo)
{
    // STREQ compares the characters. EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(RangeMaskSampleError(SampleCase::insufficientSupport).what(), "Choose a point farther inside the photograph.");
    EXPECT_STREQ(RangeMaskSampleError(SampleCase::clipped).what(),
                 "That patch is clipped. Choose an area with recoverable detail.");
    EXPECT_STREQ(RangeMaskSampleError(SampleCase::tooDark).what(), "That patch is too dark to measure reliably.");
    EXPECT_STREQ(RangeMaskSampleError(SampleCase::nonFinite).what(), "That patch could not be measured.");
    EXPECT_EQ(RangeMaskSampleError(SampleCase::clipped), RangeMaskSampleError(SampleCase::clipped));
}

TEST(RangeMaskPatch, AUniformPatchIsItsOwnColourWithTheSmallestTolerance)
{
    const Colour green{0.1f, 0.3f, 0.05f};
    const RangeMaskPatchMeasurement m =
        performRangeMaskPatchMeasurement(sampleContext, test::uniformImage(400, 300, green), 0.3, 0.6);
    const auto lab = labFromLinearRGB(green[0], green[1], green[2]);
    // The point is expected back exactly as given, not moved to the centre of the pixel it
    // selects, hence the comparison without a margin.
    EXPECT_EQ(m.sourceX, 0.3);
    EXPECT_EQ(m.sourceY, 0.6);
    EXPECT_EQ(m.radiusPixels, 5);
    // A disk of radius 5 covers 81 whole-pixel offsets: the centre, 20 on the axes and 15 in each
    // quadrant. The point lies well inside the frame, so the in-bounds and valid counts reach the
    // same number.
    EXPECT_EQ(m.expectedPixelCount, 81);
    EXPECT_EQ(m.inBoundsPixelCount, 81);
    EXPECT_EQ(m.validPixelCount, 81);
    EXPECT_EQ(m.sample.id, Uuid());  // every patch sample carries the all-zero identifier
    EXPECT_NEAR(m.sample.lightness, lab[0], 1e-9);
    EXPECT_NEAR(m.sample.a, lab[1], 1e-9);
    EXPECT_NEAR(m.sample.b, lab[2], 1e-9);
    EXPECT_NEAR(m.linearLuminance, 0.1 * 0.2126 + 0.3 * 0.7152 + 0.05 * 0.0722, 1e-7);
    // All distances from the median are zero here, so the result is the lower limit of the
    // tolerance and not a measured spread.
    EXPECT_EQ(m.suggestedColorTolerance, 4);
}

TEST(RangeMaskPatch, TheToleranceFollowsTheSpreadOfThePatch)
{
    // The three rightmost columns of the disk (17 of its 81 pixels) hold another colour: the
    // medians stay on the grey, and the 90th percentile of the distances falls among them.
    auto patchWith = [](Colour other) {
        // The centre falls on column 0.5 · 100 = 50, so the disk spans columns 45 to 55. Columns
        // 53, 54 and 55 contribute 9 + 7 + 1 = 17 pixels, which leaves 64 grey.
        return test::measuringImageOf(101, 101, [=](int x, int) { return x >= 53 ? other : sampleGrey; });
    };
    struct Row {
        const char* name;
        Colour other;
        double tolerance;
    };
    const Colour near{0.34f, 0.3f, 0.27f};
    // Expected tolerances follow from 1.15 times the Lab distance, held to the range 4…36. The
    // three rows land between the limits, on the upper one and on the lower one.
    const Row rows[] = {
        {"a small spread", near, 1.15 * labDistance(near, sampleGrey)},
        {"a wide one is held to 36", {0.6f, 0.1f, 0.05f}, 36},
        {"none", sampleGrey, 4},
    };
    for (const Row& row : rows) {
        // Every row fails on the same source lines, so the trace puts the row's name into the
        // failure message.
        SCOPED_TRACE(row.name);
        const RangeMaskPatchMeasurement m = performRangeMaskPatchMeasurement(sampleContext, patchWith(row.other), 0.5, 0.5);
        // The grey pixels hold 64 of the 81 ranks. Whether the other colour sorts above or below
        // them, the middle rank is still grey.
        EXPECT_NEAR(m.sample.lightness, labFromLinearRGB(0.3, 0.3, 0.3)[0], 1e-5);
        EXPECT_NEAR(m.suggestedColorTolerance, row.tolerance, 1e-4);
    }
    // These two checks guard the table itself: if the colours were changed so that the first row
    // fell to the lower limit or the second no longer passed 36, the rows above would stop testing
    // what their names say.
    EXPECT_GT(rows[0].tolerance, 4);
    EXPECT_GT(labDistance(rows[1].other, sampleGrey) * 1.15, 36);
}

TEST(RangeMaskPatch, TheTestsRunInOrderWithTheirOwnDarknessLimit)
{
    struct Row {
        const char* name;
        RenderImage image;
        double x, y;
        std::optional<SampleCase> failure;
    };
    // At the left edge 46 of the 81 disk pixels remain, in a corner 26, and both are too few. A
    // NaN coordinate and a NaN colour also end as insufficientSupport, not as nonFinite. The two
    // dark greys place the darkness limit between 0.0019 and 0.005; a grey's luminance equals its
    // channel value because the weights add up to 1.
    const Row rows[] = {
        {"left edge, half the disk", test::uniformImage(300, 300, sampleGrey), 0, 0.5, SampleCase::insufficientSupport},
        {"a corner", test::uniformImage(300, 300, sampleGrey), 0, 0, SampleCase::insufficientSupport},
        {"outside", test::uniformImage(300, 300, sampleGrey), 0.5, 1.01, SampleCase::insufficientSupport},
        {"NaN", test::uniformImage(300, 300, sampleGrey), std::nan(""), 0.5, SampleCase::insufficientSupport},
        {"one pixel", test::uniformImage(1, 1, sampleGrey), 0.5, 0.5, SampleCase::insufficientSupport},
        {"clipped", test::uniformImage(300, 300, {1, 0.5f, 0.5f}), 0.5, 0.5, SampleCase::clipped},
        {"not finite", test::uniformImage(300, 300, {test::notANumber, 0.5f, 0.5f}), 0.5, 0.5,
         SampleCase::insufficientSupport},
        {"dark, but measurable", test::uniformImage(300, 300, {0.005f, 0.005f, 0.005f}), 0.5, 0.5, std::nullopt},
        {"too dark", test::uniformImage(300, 300, {0.0019f, 0.0019f, 0.0019f}), 0.5, 0.5, SampleCase::tooDark},
        {"colourful is fine", test::uniformImage(300, 300, {0.6f, 0.02f, 0.02f}), 0.5, 0.5, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(patchFailure(row.image, row.x, row.y), row.failure);
    }
    // The white-balance picker refuses what a range sample takes.
    EXPECT_THROW(
        performWhiteBalancePatchMeasurement(sampleContext, test::uniformImage(300, 300, {0.005f, 0.005f, 0.005f}), 0.5, 0.5),
        WhiteBalanceError);
}

TEST(RangeMaskRegion, ABoxIsClampedToTheFrameAndVisitedOnAGrid)
{
    const RenderImage frame = test::uniformImage(2000, 1000, sampleGrey);
    struct Row {
        const char* name;
        Rect rect;
        // The box expected back, in the same fractions of the frame as the input, with a positive
        // width and height whichever corner the input started from.
        Rect clamped;
        std::int64_t sampled;
    };
    // The counts fit a step of the side divided by 96, rounded up: 1001 / 96 gives 11, 501 / 96
    // gives 6, and 96 gives 1. At most 96 columns and 96 rows are therefore visited in these
    // boxes.
    const Row rows[] = {
        // 1999 · 0.5 = 999.5 rounds to 1000: columns 0…1000 (1001, every 11th: 91), rows 0…500
        // (501, every 6th: 84).
        {"reaching beyond the left and top", Rect{-0.5, -0.2, 1.0, 0.7}, Rect{0, 0, 0.5, 0.5}, 91 * 84},
        {"given from its other corner", Rect{0.5, 0.5, -1.0, -0.7}, Rect{0, 0, 0.5, 0.5}, 91 * 84},
        // Columns 1000…1095, rows 500…595: 96 each, every pixel.
        {"96 pixels square", Rect{1000.0 / 1999, 500.0 / 999, 95.0 / 1999, 95.0 / 999},
         Rect{1000.0 / 1999, 500.0 / 999, 95.0 / 1999, 95.0 / 999}, 96 * 96},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RangeMaskRegionMeasurement m = performRangeMaskRegionMeasurement(sampleContext, frame, row.rect);
        // The clamped edges come from sums such as -0.2 + 0.7, which need not be exact in binary,
        // so the box is compared with a margin while the pixel counts must match exactly.
        EXPECT_NEAR(m.sourceRect.x, row.clamped.x, 1e-12);
        EXPECT_NEAR(m.sourceRect.y, row.clamped.y, 1e-12);
        EXPECT_NEAR(m.sourceRect.width, row.clamped.width, 1e-12);
        EXPECT_NEAR(m.sourceRect.height, row.clamped.height, 1e-12);
        EXPECT_EQ(m.sampledPixelCount, row.sampled);
        EXPECT_EQ(m.validPixelCount, row.sampled);
    }
    // A box 1000 pixels wide is visited every 11th pixel: 91 columns.
    const RangeMaskRegionMeasurement wide =
        performRangeMaskRegionMeasurement(sampleContext, test::uniformImage(1000, 50, sampleGrey), Rect{0, 0, 1, 1});
    // The two directions have their own steps: the 50 rows are under 96, so each is visited
    // although columns are skipped.
    EXPECT_EQ(wide.sampledPixelCount, 91 * 50);
}

TEST(RangeMaskRegion, BoxesThatAreTooSmallOrOutsideAreRefused)
{
    // On a 6000-pixel frame the larger side needs 24 pixels.
    const RenderImage large = test::uniformImage(6000, 4000, sampleGrey);
    // Both end columns belong to the box, so a width of count pixels spans count - 1 steps: 24
    // pixels run from column 3000 to 3023. The height covers 4 rows, giving 96 or 92 pixels, both
    // above the minimum of 48, so only the length of the larger side decides.
    auto columns = [](int count) { return Rect{3000.0 / 5999, 0.5, (count - 1) / 5999.0, 0.001}; };
    struct Row {
        const char* name;
        RenderImage image;
        Rect rect;
        std::optional<SampleCase> failure;
    };
    // The boxes above and to the right meet the frame only along its edge, and a contact without
    // area counts as outside. A NaN in the box gives nonFinite, unlike a NaN point in the patch
    // tests. The last two rows bracket the minimum number of kept pixels, 48.
    const Row rows[] = {
        {"24 pixels wide", large, columns(24), std::nullopt},
        {"23 pixels wide", large, columns(23), SampleCase::insufficientSupport},
        {"wholly above", large, Rect{0.2, -0.5, 0.3, 0.5}, SampleCase::insufficientSupport},
        {"wholly right", large, Rect{1.0, 0.2, 0.3, 0.5}, SampleCase::insufficientSupport},
        {"empty", large, Rect{0.2, 0.2, 0, 0.5}, SampleCase::insufficientSupport},
        {"not finite", large, Rect{0.2, 0.2, NAN, 0.5}, SampleCase::nonFinite},
        {"an image under one pixel", test::uniformImage(0, 10, sampleGrey), Rect{0, 0, 1, 1}, SampleCase::nonFinite},
        {"fewer than 48 kept", test::uniformImage(47, 1, sampleGrey), Rect{0, 0, 1, 1}, SampleCase::insufficientSupport},
        {"48 kept", test::uniformImage(48, 1, sampleGrey), Rect{0, 0, 1, 1}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(regionFailure(row.image, row.rect), row.failure);
    }
}

TEST(RangeMaskRegion, ClippedPixelsAreCountedButNeverRefused)
{
    // The left half clipped, the right half grey; every other column and row is visited.
    const RenderImage image = test::measuringImageOf(192, 100, [](int x, int) { return x < 96 ? Colour{1, 1, 1} : sampleGrey; });
    const RangeMaskRegionMeasurement m = performRangeMaskRegionMeasurement(sampleContext, image, Rect{0, 0, 1, 1});
    EXPECT_EQ(m.sampledPixelCount, 96 * 50);
    EXPECT_EQ(m.clippedPixelCount, 48 * 50);
    EXPECT_EQ(m.validPixelCount, 48 * 50);
    // The fraction is taken of the sampled pixels, 2400 of 4800. A patch with this share would be
    // refused, whereas a box reports it and goes on with the valid half.
    EXPECT_EQ(m.clippedFraction, 0.5);
}

TEST(RangeMaskRegion, PercentilesAndRepresentativesDescribeTheBox)
{
    // A uniform box: one sample, the smallest tolerance.
    const RangeMaskRegionMeasurement uniform =
        performRangeMaskRegionMeasurement(sampleContext, test::uniformImage(100, 100, sampleGrey), Rect{0, 0, 1, 1});
    // An ASSERT stops the test when the count is wrong; for the ramp below this also keeps the
    // indexing of the samples within the vector.
    ASSERT_EQ(uniform.colorSamples.size(), 1u);
    EXPECT_EQ(uniform.suggestedColorTolerance, 4);
    EXPECT_NEAR(uniform.luminanceLower, 0.3, 1e-6);
    EXPECT_NEAR(uniform.luminanceUpper, 0.3, 1e-6);
    EXPECT_NEAR(uniform.dominantLightnessLower, labFromLinearRGB(0.3, 0.3, 0.3)[0] / 100, 1e-6);

    // A ramp of grey from 0 at the top to 0.94 at the bottom: 95 rows, each its own value, all
    // visited.
    const RenderImage ramp = test::measuringImageOf(1, 95, [](int, int fromTop) {
        const float v = 0.01f * float(fromTop);
        return Colour{v, v, v};
    });
    const RangeMaskRegionMeasurement m = performRangeMaskRegionMeasurement(sampleContext, ramp, Rect{0, 0, 1, 1});
    auto lightness = [](double v) { return labFromLinearRGB(v, v, v)[0] / 100; };
    // Indices round(94 · 0.02) = 2, round(94 · 0.98) = 92, round(94 · 0.25) = 24, round(94 · 0.75) = 71.
    EXPECT_NEAR(m.luminanceLower, 0.02, 1e-6);
    EXPECT_NEAR(m.luminanceUpper, 0.92, 1e-6);
    // The exact positions for the quartiles are 23.5 and 70.5, so these two lines also fix that a
    // half rounds up.
    EXPECT_NEAR(m.dominantLightnessLower, lightness(0.24), 1e-5);
    EXPECT_NEAR(m.dominantLightnessUpper, lightness(0.71), 1e-5);
    ASSERT_EQ(m.colorSamples.size(), 8u);  // many distinct colours stop at eight
    // The seed is the median grey; the next choice the farthest from it, the black end.
    EXPECT_NEAR(m.colorSamples[0].lightness, 100 * lightness(0.47), 1e-4);
    // From the seed's lightness of about 74 the black end is about 74 away and the brightest row,
    // near 98, only about 23.
    EXPECT_NEAR(m.colorSamples[1].lightness, 0, 1e-9);
    EXPECT_GT(m.suggestedColorTolerance, 4);
    EXPECT_LT(m.suggestedColorTolerance, 299);
    // Every region sample gets its own new identifier.
    std::set<std::string> ids;
    // The set drops duplicates, so its size equals the number of samples only if no identifier
    // repeats.
    for (const MaskColorSample& s : m.colorSamples)
        ids.insert(s.id.toString());
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.count(Uuid().toString()), 0u);
}

TEST(RangeMaskRegion, RepresentativesStartNearTheMedianAndAddTheFarthest)
{
    // Starts at a value the function should not leave behind, so that the 0 expected for an empty
    // input must have been written by the call.
    double coverage = -1;
    EXPECT_TRUE(representativeColors({}, 8, coverage).empty());
    EXPECT_EQ(coverage, 0);
    // Ties keep the earlier colour: the two at distance 10 from the seed, the first one first.
    const std::vector<std::array<double, 3>> colours{{50, 0, 0}, {60, 0, 0}, {40, 0, 0}, {50, 0, 0}, {50, 1, 0}};
    // The medians of the channels are 50, 0 and 0, which makes {50, 0, 0} the seed. Each further
    // choice is the colour whose nearest chosen colour is farthest away.
    const auto chosen = representativeColors(colours, 2, coverage);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], (std::array<double, 3>{50, 0, 0}));
    EXPECT_EQ(chosen[1], (std::array<double, 3>{60, 0, 0}));
    // Coverage is a squared distance: the largest one from a colour to its nearest chosen colour,
    // here 10² = 100.
    EXPECT_EQ(coverage, 100);  // {40, 0, 0} is 10 from the seed
    const auto all = representativeColors(colours, 8, coverage);
    // The choice ends before the limit of 8 once the remaining colour is at distance 0 from a
    // chosen one, so callers can get fewer colours than they asked for.
    EXPECT_EQ(all.size(), 4u);  // the repeated seed adds nothing
    EXPECT_EQ(coverage, 0);
}

TEST(RangeMaskMeasurements, CompareAndHashByValue)
{
    RangeMaskPatchMeasurement a;
    a.sample.id = Uuid();
    a.suggestedColorTolerance = 7;
    RangeMaskPatchMeasurement b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RangeMaskPatchMeasurement>()(a), std::hash<RangeMaskPatchMeasurement>()(b));
    // The changed field sits inside the nested sample, so the comparison has to reach into it.
    // Hashes are compared only for equal values, as unequal ones may collide.
    b.sample.a = 1;
    EXPECT_NE(a, b);

    RangeMaskRegionMeasurement r;
    r.sourceRect = Rect{0, 0, 0.5, 0.5};
    r.colorSamples.push_back(MaskColorSample());
    RangeMaskRegionMeasurement s = r;
    EXPECT_EQ(r, s);
    EXPECT_EQ(std::hash<RangeMaskRegionMeasurement>()(r), std::hash<RangeMaskRegionMeasurement>()(s));
    s.sourceRect.width = 0.25;
    EXPECT_NE(r, s);
    // Restores equality first. Otherwise the changed width would already make the two differ and
    // the identifier check below would prove nothing.
    s = r;
    // Only the identifier changes, so two regions with the same colours but separately made
    // samples are unequal.
    s.colorSamples.front().id = Uuid::random();
    EXPECT_NE(r, s);
}

}  // namespace
}  // namespace brisane
