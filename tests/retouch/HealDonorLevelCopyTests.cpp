/*
 * Exercises bakeDonorSpot and donorGradientPlane on synthetic 16-bit, four-channel images. Most
 * tests build a noisy or flat image, describe a spot in fractions of the image size, and heal a
 * clone, so that the untouched input remains as the reference. The outcome is judged either by the
 * largest channel difference, where 0 means identical buffers, or by the mean and deviation inside
 * a disc. The gradient test instead fills a DonorBandPool by hand, and the scratch test keeps one
 * DonorScratch across several calls to watch its allocations.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

#include "Brisane/retouch/HealDonorLevelCopy.h"
#include "retouch/RetouchTestSupport.h"

using brisane::bakeDonorSpot;
using brisane::DonorBandPool;
using brisane::DonorScratch;
using brisane::HealSpot;

namespace {

// x is a fraction of the width and y of the height, but radius, dx and dy are all fractions of the
// width: on 400 × 300, dy = 0.1 means 40 pixels, not 30. Leaving dx and dy both at 0 asks for the
// automatic donor.
HealSpot donorSpot(double x, double y, double radius, double dx = 0, double dy = 0)
{
    HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = radius;
    spot.sourceDX = dx;
    spot.sourceDY = dy;
    spot.engine = HealSpot::donorLevelEngine;
    return spot;
}

cv::Mat baked(const cv::Mat& image, const HealSpot& spot)
{
    // The call below passes no row stride, so the rows must lie without gaps; clone() gives such a
    // continuous buffer.
    cv::Mat copy = image.clone();
    // A new scratch for each call keeps one result from depending on an earlier spot.
    DonorScratch scratch;
    bakeDonorSpot(spot, copy.ptr<std::uint16_t>(), copy.cols, copy.rows, scratch);
    return copy;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// Opaque pixels of `level` with uniform noise of ± `spread` in each channel.
cv::Mat noisy(int width, int height, int level, int spread, int seed)
{
    cv::Mat mat(height, width, CV_16UC4);
    cv::RNG rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec4w& p = mat.at<cv::Vec4w>(y, x);
            // The upper bound of rng.uniform is exclusive, hence spread + 1. Callers must keep
            // level ± spread within 0…65535, because the cast would wrap.
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint16_t(level + (spread ? rng.uniform(-spread, spread + 1) : 0));
            p[3] = 65535;
        }
    return mat;
}

// Mean and standard deviation of channel c over the pixels within `radius` of (cx, cy).
std::pair<double, double> discStatistics(const cv::Mat& image, double cx, double cy, double radius, int c)
{
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) {
                const double v = image.at<cv::Vec4w>(y, x)[c];
                sum += v;
                squares += v * v;
                ++count;
            }
    // The disc must contain at least one pixel centre; otherwise this is 0 / 0 and the mean is not
    // a number.
    const double mean = sum / count;
    // On a flat area rounding can push the variance slightly below 0, which the max catches before
    // the square root.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

}  // namespace

TEST(HealDonorLevelCopy, DefaultDonorLies36RadiiTowardTheImageCentre)
{
    // 400 × 300, radius 0.02: r = 8, so the default offset is round(3.6 · 8) = 29 pixels per axis.
    const cv::Mat image = noisy(400, 300, 25000, 4000, 1);
    struct Row {
        const char* name;
        double x, y;
        int ox, oy;
    };
    const Row rows[] = {
        {"upper left: right and down", 0.3, 0.3, 29, 29},
        {"lower right: left and up", 0.7, 0.7, -29, -29},
        {"upper right: left and down", 0.7, 0.3, -29, 29},
        {"lower left: right and up", 0.3, 0.7, 29, -29},
    };
    for (const Row& row : rows) {
        const cv::Mat automatic = baked(image, donorSpot(row.x, row.y, 0.02));
        // Both offsets are divided by the width 400, also the vertical one.
        const cv::Mat explicitOffset = baked(image, donorSpot(row.x, row.y, 0.02, row.ox / 400.0, row.oy / 400.0));
        // Two bakes that did nothing would also be equal, so this makes the comparison below
        // meaningful.
        EXPECT_GT(largestDifference(automatic, image), 0) << row.name;
        EXPECT_EQ(largestDifference(automatic, explicitOffset), 0) << row.name;
    }
}

TEST(HealDonorLevelCopy, DonorIsMovedToTheNearestPositionInsideTheImage)
{
    // Centre (200, 150), r = 8, l = 12: offsets up to floor(400 − 12 − 200) = 188 to the right
    // and floor(300 − 12 − 150) = 138 down keep the donor disc inside.
    const cv::Mat image = noisy(400, 300, 25000, 4000, 2);
    // 1.0 asks for 400 pixels. The limit of 188 puts the donor disc's right edge at 200 + 188 + 12
    // = 400.
    EXPECT_EQ(largestDifference(baked(image, donorSpot(0.5, 0.5, 0.02, 1.0, 0)),
                                baked(image, donorSpot(0.5, 0.5, 0.02, 188 / 400.0, 0))),
              0);
    // 7.0 asks for 2800 pixels down and is cut to 138, while the 40 pixels to the right stay: each
    // axis is limited separately.
    EXPECT_EQ(largestDifference(baked(image, donorSpot(0.5, 0.5, 0.02, 0.1, 7.0)),
                                baked(image, donorSpot(0.5, 0.5, 0.02, 0.1, 138 / 400.0))),
              0);
}

TEST(HealDonorLevelCopy, UnusableGeometryLeavesTheBufferUnchanged)
{
    const cv::Mat image = noisy(400, 300, 25000, 4000, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        HealSpot spot;
    };
    // In the second row −0.05 asks for 20 pixels left, but cx = l = 12 leaves none. The resulting
    // (0, 0) must count as no donor, not as a request for the automatic one.
    const Row rows[] = {
        {"no room for a donor disc (l = 240 on a 300-pixel height)", donorSpot(0.5, 0.5, 0.4)},
        {"an offset that ends at (0, 0): at cx = l nothing to the left", donorSpot(12 / 400.0, 0.5, 0.02, -0.05, 0)},
        {"x not a number", donorSpot(nan, 0.5, 0.02)},
        {"infinite offset", donorSpot(0.5, 0.5, 0.02, inf, 0)},
        {"offset not a number", donorSpot(0.5, 0.5, 0.02, 0, nan)},
        {"x beyond a million widths", donorSpot(1.5e6, 0.5, 0.02)},
        {"a radius of a million widths", donorSpot(0.5, 0.5, 1e6)},
        {"far outside the image", donorSpot(50, 50, 0.02)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(largestDifference(baked(image, row.spot), image), 0) << row.name;

    // baked() takes its size from the image, so the empty width needs a direct call. The buffer is
    // still a full image, so a stray write would show.
    cv::Mat one = image.clone();
    DonorScratch scratch;
    bakeDonorSpot(donorSpot(0.5, 0.5, 0.02), one.ptr<std::uint16_t>(), 0, 300, scratch);
    EXPECT_EQ(largestDifference(one, image), 0) << "an empty width";
}

TEST(HealDonorLevelCopy, FlatAreaWithTexturedDonorKeepsTheTextureAtTheLocalLevel)
{
    // Grey 30000 within 52 pixels of the spot (r = 16: band, window and samples all flat), noise of
    // ± 3000 about 20000 everywhere else, where the donor 80 pixels to the right lies.
    cv::Mat image = noisy(400, 300, 20000, 3000, 4);
    const double cx = 120, cy = 150;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 52)
                image.at<cv::Vec4w>(y, x) = cv::Vec4w(30000, 30000, 30000, 65535);
    // The donor centre is x = 200 and its disc spans 176…224, clear of the grey, which ends at 120
    // + 52 = 172.
    const cv::Mat healed = baked(image, donorSpot(cx / 400, cy / 300, 16 / 400.0, 80 / 400.0, 0));
    const double textureDeviation = 3000 / std::sqrt(3.0);  // of uniform noise of ± 3000
    // The disc holds about 804 pixels, so the donor's own mean strays from 20000 by roughly 1732 /
    // √804 ≈ 61. Shifting by the nominal level would usually miss the tolerance of 1; the actual
    // local mean has to be removed.
    for (int c = 0; c < 3; ++c) {
        const auto [mean, deviation] = discStatistics(healed, cx, cy, 16, c);
        EXPECT_NEAR(mean, 30000, 1.0) << "channel " << c << ": the grey's level";
        EXPECT_NEAR(deviation, textureDeviation, 0.25 * textureDeviation) << "channel " << c << ": the donor's grain";
    }
    EXPECT_EQ(healed.at<cv::Vec4w>(150, 60), image.at<cv::Vec4w>(150, 60)) << "beyond l = 24 nothing changes";
}

TEST(HealDonorLevelCopy, BrightSpeckInTheBandDoesNotLiftTheLevel)
{
    // A flat grey field; a 4 × 4 speck at the top of the channel range 1.3 r left of the centre.
    cv::Mat image = noisy(400, 300, 30000, 0, 5);
    const double cx = 100, cy = 100, r = 16;
    // The speck covers columns 77…80, inside the band from r = 16 to 1.75 r = 28. A plain mean
    // over that band would rise by about 16 · 35535 / 1659 ≈ 343, far beyond the 5 allowed below.
    image(cv::Rect(int(cx - 1.3 * r) - 2, int(cy) - 2, 4, 4)).setTo(cv::Scalar(65535, 65535, 65535, 65535));
    const cv::Mat healed = baked(image, donorSpot(cx / 400, cy / 300, r / 400));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(discStatistics(healed, cx, cy, 12, c).first, 30000, 5) << "channel " << c;
}

TEST(HealDonorLevelCopy, AlphaIsNeverWritten)
{
    const cv::Mat image = quessel::test::randomPremultiplied(300, 200, 6);
    const cv::Mat healed = baked(image, donorSpot(0.4, 0.5, 0.03));
    // Unchanged alpha proves nothing unless the spot altered some other channel.
    EXPECT_GT(largestDifference(healed, image), 0);
    std::vector<cv::Mat> before, after;
    cv::split(image, before);
    cv::split(healed, after);
    EXPECT_EQ(largestDifference(before[3], after[3]), 0);
}

TEST(HealDonorLevelCopy, GradientPlaneConfidence)
{
    // Pools of a band r … 1.75 r (weight 0 at r, 1 at 1.5 r, 0 at 1.75 r) over an image rising by
    // 400 per pixel to the right and 100 per pixel downward, r = 20.
    const double r = 20;
    struct Row {
        const char* name;
        double width;          // image width: r / width decides the size factor
        bool rightHalfOnly;    // the band cut by an image edge through the centre
        double invalidShare;   // part of the band weight judged invalid
        double confidence;
    };
    // Each row after the first spoils one condition and keeps the others at full confidence. r /
    // width is 0.005 at width 4000 and 0.02 at 1000.
    const Row rows[] = {
        {"small spot, whole band", 4000, false, 0, 1},
        {"radius 1.36 % of the width: half", 20 / 0.0136, false, 0, 0.5},
        {"radius 2 % of the width", 1000, false, 0, 0},
        {"band only on one side", 4000, true, 0, 0},
        {"a fifth of the band invalid", 4000, false, 0.2, 0},
        {"a tenth invalid: half", 4000, false, 0.1, 0.5},
    };
    for (const Row& row : rows) {
        DonorBandPool pool;
        int index = 0;
        // ± 40 pixels encloses the band, whose outer edge is 1.75 r = 35.
        for (int y = -40; y < 40; ++y)
            for (int x = -40; x < 40; ++x) {
                const double d = std::hypot(x + 0.5, y + 0.5);
                // The smaller of a rising and a falling ramp: d = 25 gives min(0.5, 2) = 0.5, and
                // d = 32.5 gives min(1.25, 0.5) = 0.5.
                const double t = std::max(0.0, std::min((d - r) / (0.5 * r), (1.75 * r - d) / (0.25 * r)));
                if (!(t > 0) || (row.rightHalfOnly && x < 0))
                    continue;
                // Added before the invalid pixels are skipped, so the gap between this and the
                // weight passed to add() is the invalid share. Pixels cut off by the image edge
                // never get here, so the one-sided row has no invalid share.
                pool.inFrameWeight += t;
                // Every tenth band pixel (by index) counts invalid until the share is reached.
                if (row.invalidShare > 0 && (index++ % 10) < int(row.invalidShare * 10))
                    continue;
                // Within 35 pixels of the centre the plane stays between about 15500 and 44500, so
                // the cast cannot wrap.
                const auto z = std::uint16_t(30000 + 400 * (x + 0.5) + 100 * (y + 0.5));
                const std::uint16_t pixel[3] = {z, z, z};
                // Positions go in as multiples of r, which is why the slopes below are expected
                // per r: 400 · 20 = 8000 and 100 · 20 = 2000.
                pool.add(t, (x + 0.5) / r, (y + 0.5) / r, pixel);
            }
        const brisane::DonorGradientPlane plane = brisane::donorGradientPlane(pool, r, row.width);
        // Invalid pixels are chosen by count, not by weight, so their weight share only comes
        // close to the row's value; the tolerance absorbs that.
        EXPECT_NEAR(plane.confidence, row.confidence, 0.02) << row.name;
        if (row.confidence == 1) {
            EXPECT_NEAR(plane.bu[0], 400 * r, 2) << row.name << ": slope per r";
            EXPECT_NEAR(plane.bv[0], 100 * r, 2) << row.name;
            EXPECT_NEAR(plane.a[0], 30000, 2) << row.name;
        }
    }
}

TEST(HealDonorLevelCopy, ScratchGrowsOnlyForALargerSpot)
{
    const cv::Mat image = noisy(600, 400, 25000, 3000, 7);
    // The spots are baked one after another into the same buffer; only the scratch's bookkeeping
    // is checked, not the pixels.
    cv::Mat buffer = image.clone();
    DonorScratch scratch;
    const auto bake = [&](const HealSpot& spot) {
        bakeDonorSpot(spot, buffer.ptr<std::uint16_t>(), buffer.cols, buffer.rows, scratch);
    };
    bake(donorSpot(0.3, 0.4, 0.01));
    const int first = scratch.allocationCount();
    std::array<std::size_t, DonorScratch::slotCount> capacities{};
    for (int slot = 0; slot < DonorScratch::slotCount; ++slot)
        capacities[std::size_t(slot)] = scratch.capacityBytes(slot);
    // Ensures the counter registers allocations at all, so that the equality below is not just 0
    // == 0.
    EXPECT_GT(first, 0);
    bake(donorSpot(0.6, 0.5, 0.01));
    bake(donorSpot(0.5, 0.6, 0.01));
    EXPECT_EQ(scratch.allocationCount(), first) << "equal spots reuse every block";
    for (int slot = 0; slot < DonorScratch::slotCount; ++slot)
        EXPECT_EQ(scratch.capacityBytes(slot), capacities[std::size_t(slot)]) << slot;
    // The radius goes from 6 to 18 pixels, so at least one block has to grow.
    bake(donorSpot(0.5, 0.5, 0.03));
    const int afterLarger = scratch.allocationCount();
    EXPECT_GT(afterLarger, first);
    bake(donorSpot(0.4, 0.5, 0.01));
    EXPECT_EQ(scratch.allocationCount(), afterLarger) << "a smaller spot fits in what is there";
}
