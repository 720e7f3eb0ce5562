/*
 * Checks the measurements taken from a scanned negative, from single samples up to whole rasters.
 * An Image wrapped in an AnalysisSource is drawn to a small 16-bit raster, rasterArea trims its
 * margins, and the histograms, chroma statistics and clear-end estimate are read from what is
 * left. Tests of the measurements build their raster directly with rasterOf, so a failure there
 * does not involve the drawing; tests of the drawing start from an Image. Expected values are
 * worked out by hand, recomputed by a plain loop, or taken from OpenCV and std::sort. The tests
 * share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/analysis/ImageChromaStatistics.h"
#include "Brisane/analysis/LogHistograms.h"
#include "Brisane/analysis/NegativeAnalysis.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

TEST(AnalysisPixels, PercentileTruncatesTheIndex)
{
    // The input is unsorted on purpose: 0.75 · (4 - 1) = 2.25 is truncated to index 2 of the
    // sorted 1, 2, 3, 4. There is no interpolation between neighbours, so the result is one of the
    // given values.
    EXPECT_EQ(percentile({4, 1, 3, 2}, 0.75), 3.0) << "index trunc(2.25) = 2";
    EXPECT_EQ(percentile({5, 9}, 0.5), 5.0) << "the median of two values is the smaller";
    // An empty list gives 0 rather than failing, and the next two cases show that a fraction
    // outside 0 to 1 lands on the last or the first value instead of indexing past the ends.
    EXPECT_EQ(percentile({}, 0.5), 0.0);
    EXPECT_EQ(percentile({1, 2, 3}, 1.5), 3.0);
    EXPECT_EQ(percentile({1, 2, 3}, -1.0), 1.0);
}

// Codes 65 to 65470 count as unclipped. The three predicates split the pixels between them: in
// each row exactly one is true. A pixel is uniformly clipped when its three colours are clipped at
// the same end, so black mixed with white is asymmetric. The fourth sample is 0 throughout, even
// in the valid rows, so it must not take part in the decision.
TEST(AnalysisPixels, ValidityBoundaries)
{
    struct Row {
        const char* name;
        std::array<std::uint16_t, 4> pixel;
        bool valid, uniform, asymmetric;
    } rows[] = {
        {"lowest valid", {65, 65, 65, 0}, true, false, false},
        {"highest valid", {65470, 65470, 65470, 0}, true, false, false},
        {"all at 64", {64, 64, 64, 0}, false, true, false},
        {"all black", {0, 0, 0, 0}, false, true, false},
        {"all at 65471", {65471, 65471, 65471, 0}, false, true, false},
        {"all white", {65535, 65535, 65535, 0}, false, true, false},
        {"red at 64 only", {64, 30000, 30000, 0}, false, false, true},
        {"black and white channels", {0, 65535, 65535, 0}, false, false, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isValidPixel(row.pixel.data()), row.valid) << row.name;
        EXPECT_EQ(isUniformlyClipped(row.pixel.data()), row.uniform) << row.name;
        EXPECT_EQ(isAsymmetricallyClipped(row.pixel.data()), row.asymmetric) << row.name;
    }
}

TEST(AnalysisPixels, LinearDecodingOfSamples)
{
    EXPECT_EQ(linearOfSample(0), 0.0);
    EXPECT_EQ(linearOfSample(65535), 1.0);
    // The two middle cases sit on different pieces of the sRGB curve: 32768 is on the power part,
    // while 2000 / 65535 = 0.031 lies below the 0.04045 knee, where decoding is a plain division
    // by 12.92.
    EXPECT_NEAR(linearOfSample(32768), 0.2140, 1e-4);
    EXPECT_NEAR(linearOfSample(2000), 2000 / 65535.0 / 12.92, 1e-15);
}

// The longer side is scaled down to the edge length, never up, and both sides are truncated, then
// raised to the minimum. For 4000 x 6000 the width is 4000 · 256 / 6000 = 170.67, so 170; for 3 x
// 3000 it is 0.256, raised to 8. In the 322 x 200 row the product of 322 and the rounded scale
// falls just short of 256, so even the longer side loses a pixel. Rounding instead of truncating
// would shift every later pixel count.
TEST(AnalysisRasterSize, FollowsTheScaleAndTruncation)
{
    struct Row {
        const char* name;
        int w, h;
        double edge;
        int minimum;
        RasterSize expected;
    } rows[] = {
        {"small source at its own size", 100, 40, 256, 8, {100, 40}},
        {"4000 x 6000", 4000, 6000, 256, 8, {170, 256}},
        {"3 x 3000 raised to 8", 3, 3000, 256, 8, {8, 256}},
        {"322 x 200 truncates to 255", 322, 200, 256, 8, {255, 159}},
        {"border scan of 6000 x 4000", 6000, 4000, 1024, 8, {1024, 682}},
        {"patch 400 x 100", 400, 100, 192, 8, {192, 48}},
        {"patch 8 x 300", 8, 300, 192, 8, {8, 192}},
        {"profile raster raised to 16", 2000, 40, 512, 16, {512, 16}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(analysisRasterSize(row.w, row.h, row.edge, row.minimum), row.expected) << row.name;
}

TEST(AnalysisArea, MarginsTruncate)
{
    RasterArea area = rasterArea(8, 8, 0.25);
    EXPECT_EQ(area.minX, 2);
    EXPECT_EQ(area.maxX, 6);
    EXPECT_EQ(area.minY, 2);
    EXPECT_EQ(area.maxY, 6);
    // The margin is truncated for each side separately: 0.1 · 256 = 25.6 gives 25. The same margin
    // is taken off both ends, hence twice 17 and twice 25 in the pixel count.
    RasterArea thin = rasterArea(170, 256, 0.1);
    EXPECT_EQ(thin.minX, 17);
    EXPECT_EQ(thin.minY, 25);
    EXPECT_EQ(thin.pixelCount(), (170 - 34) * (256 - 50));
}

// An out-of-range fraction must not produce coordinates beyond the raster. From 1 upwards the
// minimum stops at the raster size and the maximum at 0, so the area is inverted and loops from
// minimum to maximum do not run.
TEST(AnalysisArea, FractionsOutsideZeroToOneStayInsideTheRaster)
{
    struct Row {
        const char* name;
        double fraction;
        RasterArea expected;
    } rows[] = {
        {"negative: the whole raster", -0.5, {0, 0, 10, 8}},
        {"not a number: the whole raster", std::numeric_limits<double>::quiet_NaN(), {0, 0, 10, 8}},
        {"above one: empty", 3.0, {10, 8, 0, 0}},
        {"infinite: empty", std::numeric_limits<double>::infinity(), {10, 8, 0, 0}},
    };
    for (const Row& row : rows) {
        const RasterArea area = rasterArea(10, 8, row.fraction);
        EXPECT_EQ(std::tie(area.minX, area.minY, area.maxX, area.maxY),
                  std::tie(row.expected.minX, row.expected.minY, row.expected.maxX, row.expected.maxY))
            << row.name;
        // A comparison with NaN is false, so this one expression expects the NaN row, like the
        // negative one, to be non-empty.
        EXPECT_EQ(area.isEmpty(), row.fraction >= 1.0) << row.name;
    }
}

// The four decades from 0.0001 to 1 are spread over bins 0 to 4095, and values outside are held at
// the end bins. For 0.1 the position is (-1 + 4) / 4 = 0.75, and 0.75 · 4095 = 3071.25 is
// truncated. Zero has no logarithm and must still land in bin 0.
TEST(LogHistograms, BinsFollowLog10Transmittance)
{
    EXPECT_EQ(logHistogramBin(0.0), 0);
    EXPECT_EQ(logHistogramBin(0.0001), 0);
    EXPECT_EQ(logHistogramBin(1.0), 4095);
    EXPECT_EQ(logHistogramBin(2.0), 4095);
    EXPECT_EQ(logHistogramBin(0.01), 2047) << "trunc(0.5 · 4095)";
    EXPECT_EQ(logHistogramBin(0.1), 3071) << "trunc(0.75 · 4095)";
}

TEST(LogHistograms, BlackFillsBinZeroWhiteFillsTheLastBin)
{
    for (auto [value, bin] : {std::pair{0.0, 0}, std::pair{1.0, 4095}}) {
        // The value is copied into the capture because C++17 does not let a lambda capture a
        // structured binding by name.
        AnalysisRaster raster = rasterOf(10, 10, [v = value](int, int) { return Linear{v, v, v}; });
        LogHistograms h = logHistograms(raster, rasterArea(10, 10, 0.1));
        // A margin of 1 on each side of 10 leaves 8 · 8 = 64 pixels, all of one colour, so a
        // single bin of each histogram holds the whole count.
        EXPECT_EQ(h.pixelCount, 64);
        for (const auto* histogram : {&h.luminance, &h.red, &h.green, &h.blue})
            EXPECT_EQ((*histogram)[std::size_t(bin)], 64);
    }
}

TEST(LogHistograms, ReconstructionRebuildsTheClippedChannelBeforeBinning)
{
    // Blue crushed to 0, green at 0.01: the plan puts blue at 0.5 · 0.01 = 0.005.
    AnalysisRaster raster = rasterOf(4, 4, [](int, int) { return Linear{0.2, 0.01, 0.0}; });
    ClippedChannelReconstruction plan{QSColorChannel::blue, QSColorChannel::green, 0.0004, 0.5, 0, 0, 1};
    LogHistograms h = logHistograms(raster, rasterArea(4, 4, 0), &plan);
    // Green is read back from the raster because storing 0.01 as a 16-bit code rounds it; binning
    // the ideal 0.005 could fall in the neighbouring bin. All 16 pixels must leave bin 0, where
    // the crushed blue would otherwise pile up.
    const double green = linearOfSample(raster.pixel(0, 0)[1]);
    EXPECT_EQ(h.blue[std::size_t(logHistogramBin(0.5 * green))], 16);
    EXPECT_EQ(h.blue[0], 0);
}

// The histograms are counted in bands of rows on the processors: on a raster of many bands
// they hold what counting every pixel of the area in turn holds, with and without a plan.
TEST(LogHistograms, CountedInBandsAsPixelByPixel)
{
    // Blue is exactly 0 on every third pixel along a row, so the plan has many pixels to rebuild,
    // scattered over all the bands.
    const AnalysisRaster raster = rasterOf(200, 150, [](int x, int y) {
        const double n = noise(x / 3, y / 3, 1);
        return Linear{0.4 * n, 0.2 * noise(x / 5, y / 2, 2), (x + y) % 3 ? 0.1 * n : 0.0};
    });
    // The margins are 10 columns and trunc(7.5) = 7 rows, leaving 180 x 136 pixels to share out
    // among the bands.
    const RasterArea area = rasterArea(200, 150, 0.05);
    const ClippedChannelReconstruction plan{QSColorChannel::blue, QSColorChannel::green, 0.0004, 0.5, 0, 0, 0.3};
    // The cast gives both list entries the same pointer type; a bare nullptr beside a typed
    // pointer would stop the list's type from being deduced.
    for (const ClippedChannelReconstruction* rebuilt : {static_cast<const ClippedChannelReconstruction*>(nullptr), &plan}) {
        LogHistograms expected;
        for (int y = area.minY; y < area.maxY; ++y)
            for (int x = area.minX; x < area.maxX; ++x) {
                const std::uint16_t* p = raster.pixel(x, y);
                double rgb[3] = {linearOfSample(p[0]), linearOfSample(p[1]), linearOfSample(p[2])};
                // Up to the threshold blue is replaced by ratio · green, and from there to twice
                // the threshold it fades back to the measured value, so there is no jump at either
                // end. With threshold 0.0004 and blue 0.0006, t = 0.5 and smooth = 0.5, an equal
                // mix of the two.
                if (rebuilt && rgb[2] < 2.0 * rebuilt->threshold) {
                    const double m = rebuilt->ratio * rgb[1];
                    const double t = (2.0 * rebuilt->threshold - rgb[2]) / rebuilt->threshold;
                    const double smooth = t * t * (3.0 - 2.0 * t);
                    rgb[2] = rgb[2] <= rebuilt->threshold ? m : rgb[2] * (1.0 - smooth) + m * smooth;
                }
                // Luminance is taken after the rebuilding, so it includes the new blue. Computing
                // it earlier would put dark pixels in a different bin.
                expected.luminance[std::size_t(logHistogramBin(luminanceOf(rgb[0], rgb[1], rgb[2])))] += 1;
                expected.red[std::size_t(logHistogramBin(rgb[0]))] += 1;
                expected.green[std::size_t(logHistogramBin(rgb[1]))] += 1;
                expected.blue[std::size_t(logHistogramBin(rgb[2]))] += 1;
                expected.pixelCount += 1;
            }
        EXPECT_EQ(logHistograms(raster, area, rebuilt), expected) << (rebuilt ? "with a plan" : "without");
    }
}

// --- chroma statistics ---

namespace {

// A raster whose central area (edge fraction 0) holds `valid` valid grey pixels and the rest black.
AnalysisRaster greyPixels(int width, int height, int valid)
{
    return rasterOf(width, height, [=](int x, int y) {
        // Pixels are counted row by row, so the first `valid` of them are grey. Their level rises
        // slightly with x, which varies the luminance without adding any colour.
        double v = (y * width + x) < valid ? 0.2 + 0.0001 * x : 0.0;
        return Linear{v, v, v};
    });
}

}  // namespace

TEST(ImageChromaStatistics, FewerThan128ValidPixelsGiveZeroChroma)
{
    // Pixels 0 to 126 are valid, one short of the limit. Their red and blue vary strongly, so the
    // zero chroma below comes from the count and not from an even picture. The 0.01 floor encodes
    // to about a tenth of full scale, well clear of the clipped codes.
    AnalysisRaster raster = rasterOf(16, 16, [](int x, int y) {
        if (y * 16 + x >= 127)
            return Linear{0.0, 0.0, 0.0};
        return Linear{0.5 * noise(x, y, 1) + 0.01, 0.3, 0.5 * noise(x, y, 2) + 0.01};
    });
    // One asymmetric pixel besides.
    raster.pixel(15, 15)[0] = 30000;
    QSFilmTypeImageStatistics s = imageChromaStatistics(raster, 0.0);
    EXPECT_EQ(s.validPixelCount, 127);
    EXPECT_EQ(s.chromaDispersion, 0.0);
    EXPECT_EQ(s.globalChromaHighDispersion, 0.0);
    EXPECT_EQ(s.coherentChromaStrength, 0.0);
    // Both fractions are taken over all 256 pixels of the area, and they are still reported when
    // the chroma is not.
    EXPECT_DOUBLE_EQ(s.validPixelFraction, 127.0 / 256.0);
    EXPECT_DOUBLE_EQ(s.asymmetricClippingFraction, 1.0 / 256.0);
}

TEST(ImageChromaStatistics, UniformGreyHasNoChroma)
{
    AnalysisRaster raster = greyPixels(40, 40, 1600);
    QSFilmTypeImageStatistics s = imageChromaStatistics(raster, 0.1);
    // The 0.1 margin takes 4 pixels off each side of 40. The whole raster is valid, so a wrong
    // margin would show in this count.
    EXPECT_EQ(s.validPixelCount, 32 * 32);
    EXPECT_DOUBLE_EQ(s.validPixelFraction, 1.0);
    for (double v : {s.chromaDispersion, s.chromaHighDispersion, s.globalChromaDispersion,
                     s.globalChromaHighDispersion, s.coherentChromaFraction, s.coherentChromaStrength,
                     s.globalCoherentChromaFraction, s.globalCoherentChromaStrength})
        EXPECT_EQ(v, 0.0);
}

TEST(ImageChromaStatistics, LuminanceBandsRemoveTheCastOfEachDensity)
{
    // 300 valid pixels: 2 bands of 150. The darker half is cast red, the brighter half blue;
    // within each band the colour is uniform, so local distances vanish but global ones do not.
    AnalysisRaster raster = rasterOf(30, 10, [](int x, int) {
        return x < 15 ? Linear{0.2, 0.1, 0.1} : Linear{0.3, 0.3, 0.6};
    });
    QSFilmTypeImageStatistics s = imageChromaStatistics(raster, 0.0);
    EXPECT_EQ(s.validPixelCount, 300);
    EXPECT_NEAR(s.chromaDispersion, 0.0, 1e-3);
    EXPECT_NEAR(s.chromaHighDispersion, 0.0, 1e-3);
    EXPECT_GT(s.globalChromaDispersion, 1.0);
}

TEST(CoherentChroma, ThreeByThreeBlockHasOneCoherentCell)
{
    std::vector<QSFilmTypePixel> pixels;
    std::vector<double> distances;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            QSFilmTypePixel p;
            p.x = x;
            p.y = y;
            pixels.push_back(p);
            bool inBlock = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            distances.push_back(inBlock ? (x == 2 && y == 2 ? 0.5 : 0.25) : 0.1);
        }
    // Only the pixel at (2, 2) has its full 3 x 3 neighbourhood inside the raised block. Both
    // results are divided by all 36 pixels, not by the coherent ones alone.
    auto [fraction, strength] = coherentChroma(pixels, distances, 6, 6);
    EXPECT_DOUBLE_EQ(fraction, 1.0 / 36.0);
    EXPECT_DOUBLE_EQ(strength, 0.3 / 36.0);
    // A grid too narrow to hold a 3 x 3 neighbourhood gives zeros, and so does a distance list
    // whose length differs from the pixel list, as after the pop_back below.
    EXPECT_EQ(coherentChroma(pixels, distances, 2, 6), (std::pair{0.0, 0.0}));
    distances.pop_back();
    EXPECT_EQ(coherentChroma(pixels, distances, 6, 6), (std::pair{0.0, 0.0}));
}

TEST(ClearEndEstimate, TakesTheClearestPercentAndItsMedianChroma)
{
    // 100 × 100, edge 0: two pixels in a hundred are clearly clearer than the rest; the 99th
    // percentile (index 9899 of 10000) falls among them.
    AnalysisRaster raster = rasterOf(100, 100, [](int x, int y) {
        return (x % 10 == 0 && y % 5 == 0) ? Linear{0.8, 0.4, 0.2} : Linear{0.1, 0.1, 0.1};
    });
    auto [r, g, b] = clearEndEstimate(raster, 0.0);
    EXPECT_NEAR(g, 0.4, 1e-4);
    EXPECT_NEAR(r, 0.8, 1e-3);
    EXPECT_NEAR(b, 0.2, 1e-3);
    AnalysisRaster black = rasterOf(10, 10, [](int, int) { return Linear{0, 0, 0}; });
    // With nothing but clipped black to measure, the estimate is zero in all three channels.
    EXPECT_EQ(clearEndEstimate(black, 0.1), (std::array<double, 3>{0, 0, 0}));
}

// --- the rasters drawn from a source ---

TEST(AnalysisRasters, DisplayP3SourceAtItsOwnSizePassesThrough)
{
    // The long side of 100 is under the analysis edge, so nothing is resampled, and the source is
    // already in the raster's colour space. Each sample must therefore be the exact code: 0.01 ·
    // 37 = 0.37 and 0.02 · 21 = 0.42.
    Image source = imageOf(100, 40, [](int x, int y) { return Linear{0.01 * x, 0.5, 0.02 * y}; });
    auto raster = renderAnalysisPixels(AnalysisSource(source));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 100);
    EXPECT_EQ(raster->height, 40);
    EXPECT_EQ(raster->pixel(37, 21)[0], codeOf(0.37));
    EXPECT_EQ(raster->pixel(37, 21)[2], codeOf(0.42));
    EXPECT_EQ(raster->pixel(37, 21)[3], 65535);
}

TEST(AnalysisRasters, SRGBRasterOfADisplayP3SourceIsColourMatched)
{
    // Pure P3 green lies outside sRGB: red and blue go below 0 and are clamped at 0.
    Image source = imageOf(10, 10, [](int, int) { return Linear{0.2, 0.2, 0.2}; });
    auto grey = renderDetectorPixels(AnalysisSource(source), 10, 10);
    ASSERT_TRUE(grey);
    EXPECT_NEAR(grey->pixel(5, 5)[0], codeOf(0.2), 2) << "neutral stays neutral";
    Image green = imageOf(10, 10, [](int, int) { return Linear{0.3, 0.6, 0.3}; });
    auto matched = renderDetectorPixels(AnalysisSource(green), 10, 10);
    // The linear P3 to sRGB matrix gives red 0.2325 and green 0.6126 here. This green stays inside
    // sRGB, so no clamping disturbs the comparison. Each matrix row adds up to 1, which is why the
    // grey above is unchanged.
    const double r = 1.2249401 * 0.3 - 0.2249404 * 0.6;
    const double g = -0.0420569 * 0.3 + 1.0420571 * 0.6;
    EXPECT_NEAR(matched->pixel(1, 1)[0], codeOf(r), 40);
    EXPECT_NEAR(matched->pixel(1, 1)[1], codeOf(g), 40);
}

TEST(AnalysisRasters, AreaAveragingShrinksLargeSources)
{
    // 512 × 256 of alternating columns 0.0 / 0.5 (encoded 0 and 0.735…) average to the mean code.
    cv::Mat pixels(256, 512, CV_8UC3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            pixels.at<cv::Vec3b>(y, x) = x % 2 ? cv::Vec3b(200, 200, 200) : cv::Vec3b(100, 100, 100);
    Image source = makeImage(pixels, ColorSpace::sRGB());
    auto raster = renderDetectorPixels(AnalysisSource(source), 256, 128);
    ASSERT_TRUE(raster);
    // Each raster pixel covers one column of 100 and one of 200. The mean is taken of the encoded
    // values, not of linear light, and 257 widens 8 bits to 16 so that 255 becomes 65535.
    EXPECT_NEAR(raster->pixel(100, 50)[1], 150 * 257, 1);
}

// The order of places by value is the order a comparison sort by (value, place) gives, with
// many equal values, zeros of both signs, values across the whole range and a single value.
TEST(ImageChromaStatistics, AscendingOrderIsTheComparisonSortsOrder)
{
    std::vector<double> mixed;
    // The equal values and the signed zeros test the tie rule: -0.0 and 0.0 compare equal, so
    // their places decide, whereas an order based on raw bits would separate them. The subnormals
    // and the wide spread of exponents cover the far ends of the double format.
    for (int i = 0; i < 5000; ++i) {
        const double u = noise(i, 7, 1);
        mixed.push_back(i % 5 == 0   ? std::round(u * 20.0) / 20.0                    // many equal values
                        : i % 7 == 0 ? (i % 2 ? 0.0 : -0.0)                        // zeros of both signs
                        : i % 11 == 0 ? std::ldexp(u, -1060)                       // subnormal
                                      : std::ldexp(u, static_cast<int>(noise(i, 3, 2) * 80.0) - 40));
    }
    const struct {
        const char* name;
        std::vector<double> values;
    } rows[] = {
        {"none", {}},
        {"one", {0.25}},
        {"all equal", std::vector<double>(300, 0.5)},
        {"descending", {5, 4, 3, 2, 1, 0}},
        {"mixed", mixed},
    };
    for (const auto& row : rows) {
        std::vector<std::size_t> expected(row.values.size());
        std::iota(expected.begin(), expected.end(), std::size_t{0});
        // Breaking ties by place leaves no two entries equivalent, so exactly one order is correct
        // and it does not matter that std::sort is not stable.
        std::sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            const double va = row.values[a], vb = row.values[b];
            return va < vb || (!(vb < va) && a < b);
        });
        EXPECT_EQ(ascendingOrder(row.values), expected) << row.name;
    }
}

TEST(AnalysisRasters, AllBlackSourceHasNoBorderScanRaster)
{
    Image black = imageOf(50, 30, [](int, int) { return Linear{0, 0, 0}; });
    EXPECT_FALSE(renderBorderScanPixels(AnalysisSource(black)));
    // One faint red column is enough for the source not to count as black.
    Image dim = imageOf(50, 30, [](int x, int) { return Linear{x == 3 ? 0.01 : 0.0, 0, 0}; });
    EXPECT_TRUE(renderBorderScanPixels(AnalysisSource(dim)));
    // Black as far in as the scan reaches, light only in the middle: not all black.
    Image lightMiddle = imageOf(400, 300, [](int x, int y) {
        return Linear{std::abs(x - 200) < 4 && std::abs(y - 150) < 4 ? 0.5 : 0.0, 0, 0};
    });
    const std::optional<AnalysisRaster> middle = renderBorderScanPixels(AnalysisSource(lightMiddle));
    ASSERT_TRUE(middle);
    // The long side of 400 is under the scan's 1024, so the raster has the source's own size and
    // can be compared with a direct drawing.
    EXPECT_EQ(*middle, *AnalysisSource(lightMiddle).render(400, 300, NamedColorSpace::sRGB))
        << "drawn whole when the edges alone are black";
}

// A raster drawn only near its edges has there the very samples of the whole drawing, and
// black in the middle; a reach that leaves no middle draws the whole raster.
TEST(AnalysisRasters, EdgesDrawnAsTheWholeDrawingDrawsThem)
{
    const Image rgb16 = imageOf(97, 71, [](int x, int y) { return Linear{0.02 + 0.9 * noise(x, y, 0), 0.3, 0.01 * (x % 7)}; });
    cv::Mat rgba(71, 97, CV_16UC4);
    cv::Mat rgb8(71, 97, CV_8UC3);
    cv::Mat grey(71, 97, CV_16UC1);
    for (int y = 0; y < 71; ++y)
        for (int x = 0; x < 97; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t v = static_cast<std::uint16_t>(65535 * noise(x, y, c));
                // The colour is premultiplied, so it is halved together with the alpha of this
                // row; v / 2 is at most 32767 and cannot exceed the alpha of 32768.
                rgba.ptr<std::uint16_t>(y)[4 * x + c] = y == 40 ? v / 2 : v;
                rgb8.ptr<std::uint8_t>(y)[3 * x + c] = static_cast<std::uint8_t>(v >> 8);
            }
            rgba.ptr<std::uint16_t>(y)[4 * x + 3] = y == 40 ? 32768 : 65535;  // one row not opaque
            grey.ptr<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(65535 * noise(x, y, 5));
        }
    const struct {
        const char* name;
        Image image;
    } sources[] = {
        {"16-bit RGB", rgb16},
        {"16-bit RGBA, one row not opaque", makeImage(rgba, ColorSpace::displayP3(), AlphaMode::premultiplied)},
        {"8-bit RGB", makeImage(rgb8, ColorSpace::sRGB())},
        {"16-bit grey", makeImage(grey, ColorSpace::named(NamedColorSpace::grayGamma22))},
    };
    constexpr int width = 40, height = 29;
    for (const auto& source : sources)
        for (NamedColorSpace space : {NamedColorSpace::sRGB, NamedColorSpace::displayP3}) {
            const std::optional<AnalysisRaster> whole = AnalysisSource(source.image).render(width, height, space);
            ASSERT_TRUE(whole) << source.name;
            // The reach counts raster pixels from each side. At 14 only row 14 of the 29 is left
            // as middle, the narrowest case; at 15, tested below, the two edges overlap and
            // everything is drawn.
            for (const int reach : {1, 6, 14}) {
                const std::optional<AnalysisRaster> edges =
                    AnalysisSource(source.image).render(width, height, space, reach);
                ASSERT_TRUE(edges) << source.name;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        // Outside the edges all four samples must be 0, alpha included, so the
                        // comparison runs over c = 0 to 3.
                        const bool near = x < reach || y < reach || x >= width - reach || y >= height - reach;
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(edges->pixel(x, y)[c], near ? whole->pixel(x, y)[c] : 0)
                                << source.name << ", reach " << reach << " at " << x << ", " << y << ", " << c;
                    }
            }
            EXPECT_EQ(*AnalysisSource(source.image).render(width, height, space, 15), *whole) << source.name;
        }
}

TEST(AnalysisRasters, GreyAndEmbeddedProfileSources)
{
    cv::Mat grey(20, 20, CV_16UC1, cv::Scalar(30000));
    auto fromGrey = renderDetectorPixels(AnalysisSource(makeImage(grey, ColorSpace::named(NamedColorSpace::grayGamma22))), 20, 20);
    ASSERT_TRUE(fromGrey);
    // The expected value uses a pure 2.2 power, not the sRGB curve: (30000 / 65535)^2.2 is about
    // 0.179. Grey must also come out with equal channels.
    const double linear = std::pow(30000 / 65535.0, 2.2);
    EXPECT_NEAR(fromGrey->pixel(3, 3)[0], codeOf(linear), 2);
    EXPECT_EQ(fromGrey->pixel(3, 3)[0], fromGrey->pixel(3, 3)[2]);

    // A source with a damaged profile is read as sRGB rather than refused.
    cv::Mat rgb(20, 20, CV_16UC3, cv::Scalar(30000, 20000, 10000));
    // Four bytes cannot even hold the 128-byte ICC header. Read as sRGB and drawn to an sRGB
    // raster, the samples come back unchanged.
    Image damaged = makeImage(rgb, ColorSpace::fromICCProfile({1, 2, 3, 4}));
    auto fromDamaged = renderDetectorPixels(AnalysisSource(damaged), 20, 20);
    ASSERT_TRUE(fromDamaged);
    EXPECT_EQ(fromDamaged->pixel(0, 0)[0], 30000);
}

TEST(AnalysisRasters, LargeSourcesAgreeWithDirectAreaAveraging)
{
    // Long edge above 4096: the rasters are averaged from a reduced copy; they must stay within
    // a few codes of averaging the whole source directly.
    cv::Mat pixels(200, 4400, CV_16UC3);
    // Red reaches 4399 · 14 = 61586 and blue 199 · 300 = 59700, so both stay smooth ramps within
    // 16 bits. Only green wraps, about every 1771 columns.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 4400; ++x)
            pixels.at<cv::Vec<std::uint16_t, 3>>(y, x) = {std::uint16_t(x * 14), std::uint16_t((x * 37) % 65536),
                                                          std::uint16_t(y * 300)};
    Image source = makeImage(pixels, ColorSpace::displayP3());
    auto raster = renderAnalysisPixels(AnalysisSource(source));
    ASSERT_TRUE(raster);
    ASSERT_EQ(raster->width, 256);
    cv::Mat direct;
    cv::resize(pixels, direct, cv::Size(raster->width, raster->height), 0, 0, cv::INTER_AREA);
    int worst = 0;
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x)
            for (int c = 0; c < 3; ++c)
                if (c != 1)  // green is a sawtooth whose sharp drops differ more
                    worst = std::max(worst, std::abs(int(raster->pixel(x, y)[c]) -
                                                     int(direct.at<cv::Vec<std::uint16_t, 3>>(y, x)[c])));
    // A raster column spans about 17.2 source columns, a step of roughly 240 codes in red, so 120
    // allows a shift of half a raster pixel at most.
    EXPECT_LE(worst, 120);
}

TEST(AnalysisRasters, NullImageHasNoRaster)
{
    // A null image must give an empty optional here, not an exception or a raster of size zero.
    EXPECT_FALSE(renderAnalysisPixels(AnalysisSource(Image())));
}
