// The white-balance patch: its geometry, its statistics on measuring images whose pixels are
// known, and the tests it applies in order.
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/analysis/MeasurementPatch.h"
#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "MeasurementTestImages.h"

namespace brisane {
namespace {

using WhiteBalanceCase = WhiteBalanceError::Case;
using test::Colour;

const Colour patchGrey{0.3f, 0.3f, 0.3f};
const RenderContext patchContext;

// Gives the case of a refusal as a value, or nullopt when the patch is measured, so that tables
// can compare outcomes. Other exception types pass through and fail the test.
std::optional<WhiteBalanceCase> failure(const RenderImage& image, double x, double y)
{
    try {
        performWhiteBalancePatchMeasurement(patchContext, image, x, y);
        return std::nullopt;
    } catch (const WhiteBalanceError& error) {
        return error.errorCase();
    }
}

TEST(MeasurementPatchGeometry, TheRadiusFollowsTheLongEdge)
{
    struct Row {
        int longEdge;
        std::int64_t radius;
    };
    // The rows fit 0.3 % of the long edge, rounded and held to 5…32: 1833 gives 5.499 and so 5,
    // 1834 gives 5.502 and so 6, 1000 is raised from 3 and 20000 lowered from 60.
    for (const Row& row : {Row{1000, 5}, Row{1833, 5}, Row{1834, 6}, Row{4000, 12}, Row{10500, 32}, Row{20000, 32}}) {
        SCOPED_TRACE(row.longEdge);
        // Both orientations are checked, since the longer side decides whether it is the width or
        // the height.
        EXPECT_EQ(measurementPatchRadius(row.longEdge, 10), row.radius);
        EXPECT_EQ(measurementPatchRadius(10, row.longEdge), row.radius);
    }
}

// The place of the disk offset (dx, dy) in raster order, rows from the top.
int diskRank(int dx, int dy, int r)
{
    // Counts the disk offsets that come before the wanted one. For r = 5 the offset (0, -5) has
    // rank 0 and (-3, -4), the first of the next row, rank 1.
    int rank = 0;
    for (int row = -r; row <= r; ++row)
        for (int column = -r; column <= r; ++column) {
            // The test comes before the count, so an offset does not count itself.
            if (row == dy && column == dx)
                return rank;
            rank += column * column + row * row <= r * r ? 1 : 0;
        }
    // Reached only for an offset outside the square around the disk; the result is then the size
    // of the whole disk.
    return rank;
}

TEST(MeasurementPatchGeometry, TheDiskCountsEveryOffsetWithinTheRadius)
{
    EXPECT_EQ(diskOffsetCount(5), 81);
    EXPECT_EQ(diskOffsetCount(32), 3209);
    // r = 5 needs 64 valid pixels (0.6 of its 81 would be 49); r = 32 needs 1926 of 3209.
    struct Row {
        int longEdge;
        int radius;
        int needed;
    };
    // Two rules meet here. The fixed minimum of 64 governs the small disk, and the share of 0.6
    // governs the large one: 0.6 · 3209 = 1925.4, rounded up to 1926.
    for (const Row& row : {Row{1000, 5, 64}, Row{10500, 32, 1926}}) {
        SCOPED_TRACE(row.radius);
        // Leaves five spare rows above and below the disk, so that no pixel is lost to the border,
        // and stays shorter than the long edge, which must set the radius.
        const int height = 2 * row.radius + 11;
        // The first `unusable` pixels of the disk, in raster order, are not finite.
        auto withUnusable = [&](int unusable) {
            return test::measuringImageOf(row.longEdge, height, [=](int x, int fromTop) {
                const int dx = x - row.longEdge / 2, dy = fromTop - height / 2;
                const bool inDisk = dx * dx + dy * dy <= row.radius * row.radius;
                // The disk test comes first and spares the pixels outside it the scan in diskRank,
                // which would be costly over a frame 10500 pixels wide.
                return inDisk && diskRank(dx, dy, row.radius) < unusable ? Colour{test::notANumber, 0, 0} : patchGrey;
            });
        };
        // The integer division picks a whole pixel, and dividing by the size minus one makes the
        // point map back onto it: 500 / 999 of 999 is column 500.
        const double x = double(row.longEdge / 2) / (row.longEdge - 1), y = double(height / 2) / (height - 1);
        const int count = int(diskOffsetCount(row.radius));
        const WhiteBalancePatchMeasurement m =
            performWhiteBalancePatchMeasurement(patchContext, withUnusable(count - row.needed), x, y);
        EXPECT_EQ(m.radiusPixels, row.radius);
        EXPECT_EQ(m.expectedPixelCount, count);
        EXPECT_EQ(m.inBoundsPixelCount, count);
        EXPECT_EQ(m.validPixelCount, row.needed);
        // One unusable pixel more, 18 instead of 17 for r = 5, drops the valid count just below
        // the need.
        EXPECT_EQ(failure(withUnusable(count - row.needed + 1), x, y), WhiteBalanceCase::insufficientSupport);
    }
}

TEST(MeasurementPatchGeometry, PointsOnTheEdgesAreAcceptedAndOthersOutsideRefused)
{
    const PixelRect extent{0, 0, 200, 100};
    struct Row {
        const char* name;
        double x, y;
        bool accepted;
        // Read only for accepted rows; the zeros in the refused rows are fillers.
        int centreX, centreY;  // rows from the bottom
    };
    // The range check applies to the point before it is rounded to a pixel: 1.0000001 · 199 would
    // still round to the last column, yet the point is refused.
    const Row rows[] = {
        {"left edge", 0, 0.5, true, 0, 49},  // 0.5 · 99 = 49.5 rounds away from zero to 50 from the top
        {"right edge", 1, 0.5, true, 199, 49},
        {"top edge", 0.5, 0, true, 100, 99},  // 0.5 · 199 = 99.5 rounds to 100
        {"bottom edge", 0.5, 1, true, 100, 0},
        {"beyond the right", 1.0000001, 0.5, false, 0, 0},
        {"above the top", 0.5, -1e-9, false, 0, 0},
        {"x NaN", std::nan(""), 0.5, false, 0, 0},
        {"y infinite", 0.5, INFINITY, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<MeasurementPatch> patch = measurementPatch(extent, row.x, row.y);
        // Must be an ASSERT: after a wrong refusal the lines below would read an empty optional.
        ASSERT_EQ(patch.has_value(), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(patch->centreX, row.centreX);
            EXPECT_EQ(patch->centreY, row.centreY);
        } else {
            // A refused point has no case of its own; callers of the full measurement see it as a
            // lack of support.
            EXPECT_EQ(failure(test::uniformImage(200, 100, patchGrey), row.x, row.y), WhiteBalanceCase::insufficientSupport);
        }
    }
    // An extent without columns has no pixel to serve as centre, even for a point in the middle.
    EXPECT_FALSE(measurementPatch(PixelRect{0, 0, 0, 10}, 0.5, 0.5));
}

TEST(WhiteBalancePatch, AGreyPatchIsMeasuredWithItsCountsAndMedians)
{
    const WhiteBalancePatchMeasurement m =
        performWhiteBalancePatchMeasurement(patchContext, test::uniformImage(400, 300, patchGrey), 0.25, 0.75);
    EXPECT_EQ(m.sourceX, 0.25);
    EXPECT_EQ(m.sourceY, 0.75);
    EXPECT_EQ(m.radiusPixels, 5);
    EXPECT_EQ(m.expectedPixelCount, 81);
    EXPECT_EQ(m.inBoundsPixelCount, 81);
    EXPECT_EQ(m.validPixelCount, 81);
    EXPECT_EQ(m.clippedPixelCount, 0);
    EXPECT_EQ(m.clippedFraction, 0);
    EXPECT_DOUBLE_EQ(m.rgb.red, double(patchGrey[0]));
    EXPECT_DOUBLE_EQ(m.rgb.blue, double(patchGrey[2]));
    EXPECT_NEAR(m.linearLuminance, 0.3, 1e-6);
    EXPECT_LT(m.sampleChroma, 1e-4);
    // For this grey both figures must be the same number, hence the exact comparison.
    EXPECT_EQ(m.neutralError, m.sampleChroma);
}

TEST(WhiteBalancePatch, TheMediansIgnoreAFewOddPixels)
{
    // Twenty bright red pixels in a patch of 81: the medians stay on the grey.
    const RenderImage image = test::measuringImageOf(200, 200, [](int x, int y) {
        return (x + 3 * y) % 4 == 0 && x > 96 ? Colour{0.9f, 0.1f, 0.1f} : patchGrey;
    });
    const WhiteBalancePatchMeasurement m = performWhiteBalancePatchMeasurement(patchContext, image, 0.5, 0.5);
    // Exact equality with one of the input values shows that nothing was averaged: a mean would be
    // pulled towards the red pixels.
    EXPECT_EQ(m.rgb.red, double(patchGrey[0]));
    EXPECT_EQ(m.rgb.green, double(patchGrey[1]));
}

TEST(WhiteBalancePatch, TheTestsRunInOrderWithTheirLimitsIncluded)
{
    // 4667 pixels wide gives r = 14; a centre nine pixels from the left edge keeps 550 pixels of
    // the disk's 613 in bounds, and 11 of them are exactly 2 %.
    const int width = 4667, height = 60;
    const double x = 9.0 / (width - 1), y = 30.0 / (height - 1);
    auto clippedColumns = [&](int count) {
        // The first `count` in-bounds pixels of the leftmost columns, top to bottom.
        return test::measuringImageOf(width, height, [=](int px, int fromTop) {
            const int dy = fromTop - 30;
            // Sorts pixels by column, then by row. Within the disk dy + 50 lies between 36 and 64,
            // so it never reaches the 100 that separates two columns.
            const int order = px * 100 + (dy + 50);
            int clippedSoFar = 0;
            // Starting at column 0 leaves out the part of the disk beyond the left edge, so the
            // count covers in-bounds pixels only. It gives the number of disk pixels ahead of this
            // one, which is then compared with count.
            for (int c = 0; c <= px; ++c)
                for (int r = -14; r <= 14; ++r) {
                    const int dx = c - 9;
                    if (dx * dx + r * r > 196)
                        continue;
                    if (c * 100 + (r + 50) < order)
                        ++clippedSoFar;
                }
            const bool inDisk = (px - 9) * (px - 9) + dy * dy <= 196;
            return inDisk && clippedSoFar < count ? Colour{1.0f, 0.3f, 0.3f} : patchGrey;
        });
    };
    // The pair brackets a limit of 0.01. The float nearest to 0.01 lies slightly below it, so the
    // accepted grey is written a little higher.
    const Colour darkest{0.01000001f, 0.01000001f, 0.01000001f};
    const Colour tooDarkGrey{0.0099999f, 0.0099999f, 0.0099999f};
    struct Row {
        const char* name;
        RenderImage image;
        double x, y;
        std::optional<WhiteBalanceCase> failure;
    };
    // The doubled faults show the order: clipping, support, darkness, colourfulness. The 12
    // clipped pixels also show what the share is taken of: 12 / 550 is 2.18 %, over the limit,
    // while 12 of the full 613 would be 1.96 % and pass. The dark red has a luminance of 0.02 ·
    // 0.2126 = 0.00425, so darkness is reported first.
    const Row rows[] = {
        {"exactly 2 % clipped", clippedColumns(11), x, y, std::nullopt},
        {"one clipped pixel more", clippedColumns(12), x, y, WhiteBalanceCase::clipped},
        {"a corner", test::uniformImage(300, 300, patchGrey), 0, 0, WhiteBalanceCase::insufficientSupport},
        {"one pixel", test::uniformImage(1, 1, patchGrey), 0.5, 0.5, WhiteBalanceCase::insufficientSupport},
        {"clipped before support", test::uniformImage(300, 300, {1, 1, 1}), 0, 0, WhiteBalanceCase::clipped},
        {"support before darkness", test::uniformImage(300, 300, {0, 0, 0}), 0, 0, WhiteBalanceCase::insufficientSupport},
        {"darkest accepted", test::uniformImage(300, 300, darkest), 0.5, 0.5, std::nullopt},
        {"too dark", test::uniformImage(300, 300, tooDarkGrey), 0.5, 0.5, WhiteBalanceCase::tooDark},
        {"darkness before colourfulness", test::uniformImage(300, 300, {0.02f, 0.0f, 0.0f}), 0.5, 0.5, WhiteBalanceCase::tooDark},
        {"chroma just under 45", test::uniformImage(300, 300, test::colourOfChroma(45, true)), 0.5, 0.5, std::nullopt},
        {"chroma just over 45", test::uniformImage(300, 300, test::colourOfChroma(45, false)), 0.5, 0.5,
         WhiteBalanceCase::tooSaturated},
        {"infinite channels", test::uniformImage(300, 300, {INFINITY, 0.3f, 0.3f}), 0.5, 0.5,
         WhiteBalanceCase::insufficientSupport},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.image, row.x, row.y), row.failure);
    }
    const WhiteBalancePatchMeasurement m = performWhiteBalancePatchMeasurement(patchContext, clippedColumns(11), x, y);
    EXPECT_EQ(m.inBoundsPixelCount, 550);
    EXPECT_EQ(m.clippedPixelCount, 11);
    // Dividing 11 by 550 and writing 0.02 both give the double nearest to one fiftieth, so exact
    // comparison holds.
    EXPECT_EQ(m.clippedFraction, 0.02);
    EXPECT_EQ(m.validPixelCount, 539);
}

TEST(WhiteBalancePatch, APixelThatIsNotFiniteIsInBoundsButNeitherValidNorClipped)
{
    const RenderImage image = test::measuringImageOf(300, 300, [](int x, int y) {
        if (y == 150 && x >= 148 && x <= 152)
            return Colour{test::notANumber, 0.3f, 0.3f};
        if (y == 151 && x == 150)
            return Colour{0.3f, -INFINITY, 0.3f};
        return patchGrey;
    });
    const WhiteBalancePatchMeasurement m = performWhiteBalancePatchMeasurement(patchContext, image, 0.5, 150.0 / 299);
    EXPECT_EQ(m.inBoundsPixelCount, 81);
    // Five NaN pixels in row 150 and one in row 151 leave 81 - 6 = 75, still above the 64 needed.
    // Negative infinity is treated like NaN.
    EXPECT_EQ(m.validPixelCount, 75);
    EXPECT_EQ(m.clippedPixelCount, 0);
}

TEST(WhiteBalancePatch, ABoxCutByTheTopBorderTakesItsDiskMirroredWithinTheBox)
{
    // r = 12 (4000 wide); the centre three rows below the top, so the box holds the rows of the
    // disk from 12 below to 3 above the centre. The image's top two rows are NaN. Row i of the box
    // from the top pairs with the offset y0 + i − cy, so those two rows stand for the disk's
    // rows 12 and 11 below the centre (1 + 9 pixels), not 3 and 2 above it (23 + 23).
    const int width = 4000, height = 40;
    const RenderImage image = test::measuringImageOf(width, height, [](int, int fromTop) {
        return fromTop < 2 ? Colour{test::notANumber, 0, 0} : patchGrey;
    });
    const WhiteBalancePatchMeasurement m = performWhiteBalancePatchMeasurement(patchContext, image, 0.5, 3.0 / (height - 1));
    // Counts the 16 rows of the disk that fit in the frame, 302 of its 441 pixels. The need is 0.6
    // · 441, rounded up to 265, so the patch is still accepted after losing 10.
    std::int64_t geometric = 0;
    for (int dy = -12; dy <= 3; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            geometric += dx * dx + dy * dy <= 144 ? 1 : 0;
    EXPECT_EQ(m.radiusPixels, 12);
    EXPECT_EQ(m.inBoundsPixelCount, geometric);
    EXPECT_EQ(m.validPixelCount, geometric - 10);
}

}  // namespace
}  // namespace brisane
