/*
 * Checks how a channel's white and base points are read from a 4096-bin log histogram, how a
 * sample of the film base then moves them, and when a clipped channel may be rebuilt from another
 * one. The first part feeds hand-made histograms and compares with values worked out from the bin
 * formula. The anchoring tests start from given points, so they do not depend on the histogram
 * step. The clip tests combine histograms, which give the clipped fractions, with a small raster,
 * which gives the ratio between channels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/analysis/ChannelDensityPoints.h"
#include "Brisane/analysis/ClipEvidence.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

using Points = NegativeAutoAnalysis::ChannelPoints;

namespace {

// Counts for a bin that is listed twice add up. The bin number is used as an index without a
// check, so it must lie in 0 to 4095.
std::vector<std::int64_t> histogram(std::initializer_list<std::pair<int, std::int64_t>> counts)
{
    std::vector<std::int64_t> bins(4096, 0);
    for (auto [bin, count] : counts)
        bins[std::size_t(bin)] += count;
    return bins;
}

// Only the three colour values matter to these tests; the rectangle is a fixed placeholder.
FilmBaseSample negativeSample(double r, double g, double b)
{
    return FilmBaseSample{CGRectCodable(0.1, 0.1, 0.1, 0.1), r, g, b, std::nullopt};
}

// ADD_FAILURE records the failure but does not leave the function, so a value must still be
// returned. No caller expects rectangleTooSmall, so the caller's comparison fails as well.
QSFilmBaseSampleError::Case errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const QSFilmBaseSampleError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no error";
    return QSFilmBaseSampleError::Case::rectangleTooSmall;
}

}  // namespace

TEST(ChannelPoints, EndpointsFromTheRunningCount)
{
    // All 1000 pixels in bin 2047: 10^(−4 · 2048 / 4095) = 10^−2.000488… ≈ 0.0099888.
    Points single = channelPoints(histogram({{2047, 1000}}), 1000);
    EXPECT_NEAR(single.tWhite, 0.0099888, 1e-7);
    // Both running counts are reached in the same bin, which would leave no range between the
    // points, so the base is set 1.2 times above the white point.
    EXPECT_DOUBLE_EQ(single.tBase, 1.2 * single.tWhite);
    EXPECT_FALSE(single.gammaOverride);

    // N = 100: lo = 0, so the first bin already qualifies; hi = 99 is reached in bin 3071 (0.1).
    Points small = channelPoints(histogram({{3071, 100}}), 100);
    EXPECT_DOUBLE_EQ(small.tWhite, 0.0001);
    EXPECT_NEAR(small.tBase, std::pow(10.0, -4.0 * 1024 / 4095), 1e-12);

    // Without pixels both points fall to the lowest bin, 10^−4, and the same factor of 1.2
    // separates them.
    Points empty = channelPoints(histogram({}), 0);
    EXPECT_DOUBLE_EQ(empty.tWhite, 0.0001);
    EXPECT_DOUBLE_EQ(empty.tBase, 0.00012);

    // lo = 5 is reached in bin 100, hi = 995 in bin 4095 (1.0).
    Points spread = channelPoints(histogram({{100, 10}, {2000, 984}, {4095, 6}}), 1000);
    // The running count is 10 after bin 100, already past 5. After bin 2000 it is 994, one short
    // of 995, so the last six pixels decide the base.
    EXPECT_NEAR(spread.tWhite, std::pow(10.0, -4.0 * 3995 / 4095), 1e-15);
    EXPECT_DOUBLE_EQ(spread.tBase, 1.0);
}

TEST(AnchoredLuminancePoints, MovesTheBaseByAtMost035Stops)
{
    const Points points{0.01, 0.5, 0.7};
    Points brighter = anchoredLuminancePoints(negativeSample(0.5 * std::sqrt(2.0), 0.5 * std::sqrt(2.0),
                                                             0.5 * std::sqrt(2.0)),
                                              points);
    // The sample is √2 times the base, half a stop brighter, but only 0.35 stops are applied: 0.5
    // · 2^0.35 ≈ 0.637. White point and gamma pass through unchanged.
    EXPECT_NEAR(brighter.tBase, 0.5 * std::pow(2.0, 0.35), 1e-12);
    EXPECT_EQ(brighter.tWhite, 0.01);
    EXPECT_EQ(brighter.gammaOverride, 0.7);

    // 0.45 is about 0.15 stops below 0.5, inside the limit, so the base moves all the way to the
    // sample.
    Points slightly = anchoredLuminancePoints(negativeSample(0.45, 0.45, 0.45), points);
    EXPECT_NEAR(slightly.tBase, 0.45, 1e-12);

    // The move from 0.9 to 1.0 is also about 0.15 stops and would be allowed; here the upper bound
    // just below 1 takes effect.
    Points capped = anchoredLuminancePoints(negativeSample(1.0, 1.0, 1.0), Points{0.01, 0.9, std::nullopt});
    EXPECT_EQ(capped.tBase, 0.999999);

    // A sample 2.3 stops darker than the base is refused, not limited to −0.35 stops.
    EXPECT_EQ(errorOf([&] { anchoredLuminancePoints(negativeSample(0.1, 0.1, 0.1), points); }),
              QSFilmBaseSampleError::Case::tooDense);
}

TEST(AnchoredColorChannelPoints, WideSpreadIsAppliedAtReducedStrength)
{
    const Points base{0.01, 0.5, std::nullopt};
    // Offsets +0.35, 0, −0.35 stops around green: spread 0.7, so half strength (±0.175).
    auto anchored = anchoredColorChannelPoints(
        negativeSample(0.5 * std::pow(2.0, 0.35), 0.5, 0.5 * std::pow(2.0, -0.35)), base, base, base);
    // The ratios between channels are checked, not the bases themselves, because all three are
    // scaled together afterwards to keep the luminance. Green, whose own offset is 0, still drops
    // from 0.5 to about 0.491.
    EXPECT_NEAR(std::log2(anchored[0].tBase / anchored[1].tBase), 0.175, 1e-12);
    EXPECT_NEAR(std::log2(anchored[2].tBase / anchored[1].tBase), -0.175, 1e-12);
    EXPECT_NEAR(0.2126 * anchored[0].tBase + 0.7152 * anchored[1].tBase + 0.0722 * anchored[2].tBase, 0.5, 1e-12)
        << "the histogram base's luminance is kept";
    EXPECT_EQ(anchored[0].tWhite, 0.01);
}

TEST(AnchoredColorChannelPoints, SampleOfTheBaseColourChangesNothing)
{
    const Points r{0.02, 0.6, 0.55}, g{0.01, 0.4, std::nullopt}, b{0.005, 0.3, std::nullopt};
    // The sample is 0.8 times each base. A difference in brightness alone leaves the ratios
    // between the channels as they are, so nothing moves.
    auto anchored = anchoredColorChannelPoints(negativeSample(0.48, 0.32, 0.24), r, g, b);
    EXPECT_NEAR(anchored[0].tBase, 0.6, 1e-12);
    EXPECT_NEAR(anchored[1].tBase, 0.4, 1e-12);
    EXPECT_NEAR(anchored[2].tBase, 0.3, 1e-12);
    EXPECT_EQ(anchored[0].gammaOverride, 0.55);
}

TEST(AnchoredColorChannelPoints, Failures)
{
    const Points r{0.02, 0.6, std::nullopt}, g{0.01, 0.4, std::nullopt}, b{0.005, 0.3, std::nullopt};
    EXPECT_EQ(errorOf([&] { anchoredColorChannelPoints(negativeSample(0.1, 0.1, 0.1), r, g, b); }),
              QSFilmBaseSampleError::Case::tooDense);
    // Red sits exactly on its floor while the others are not collapsed: no candidate rises above it.
    const Points onFloor{0.5, 0.6, std::nullopt};
    // The floor is 1.2 times the white point: 1.2 · 0.5 = 0.6, exactly red's base and exactly the
    // sample's red.
    EXPECT_EQ(errorOf([&] { anchoredColorChannelPoints(negativeSample(0.6, 0.4, 0.3), onFloor, g, b); }),
              QSFilmBaseSampleError::Case::invalidStoredSample);
    // All three collapsed: the floor is 0 and the same sample is accepted.
    const Points cr{0.5, 0.6, std::nullopt}, cg{1.0 / 3, 0.4, std::nullopt}, cb{0.25, 0.3, std::nullopt};
    // Each base equals 1.2 times its white point (0.6, 0.4 and 0.3), the result channelPoints
    // gives for a histogram with a single filled bin.
    EXPECT_NO_THROW(anchoredColorChannelPoints(negativeSample(0.6, 0.4, 0.3), cr, cg, cb));
}

// --- clip evidence ---

namespace {

// Bin 0 holds the clipped pixels, and its share of pixelCount is the clipped fraction. The other
// bins stay empty although pixelCount is 1000. Rounding matters because a product such as 0.002 ·
// 1000 need not be exact and a plain cast would cut it down.
LogHistograms clipHistograms(double red, double green, double blue)
{
    LogHistograms h;
    h.pixelCount = 1000;
    h.red[0] = std::int64_t(std::lround(red * 1000));
    h.green[0] = std::int64_t(std::lround(green * 1000));
    h.blue[0] = std::int64_t(std::lround(blue * 1000));
    return h;
}

}  // namespace

TEST(ClipEvidence, OutcomesAndDonors)
{
    using O = QSChannelClipEvidence::Outcome;
    // Red and green at the ratios 1 : 4 (red clipped) or 2 : 1 (green clipped), inside 0.0004…0.0032.
    const AnalysisRaster evidence = rasterOf(10, 10, [](int x, int) {
        return x < 5 ? Linear{0.001, 0.004, 0.3} : Linear{0.002, 0.001, 0.3};
    });
    // 0.01 lies above the range named above in every channel, so no pixel can supply a ratio.
    const AnalysisRaster noEvidence = rasterOf(10, 10, [](int, int) { return Linear{0.01, 0.01, 0.01}; });
    struct Row {
        const char* name;
        std::array<double, 3> fractions;
        bool colour;
        const AnalysisRaster* raster;
        O outcome;
        std::optional<QSColorChannel> channel;
        std::optional<QSColorChannel> donor;
    } rows[] = {
        {"red clipped on colour film", {0.02, 0.0, 0.0}, true, &evidence, O::reconstructed, QSColorChannel::red,
         QSColorChannel::green},
        {"green clipped takes red", {0.0, 0.02, 0.0}, true, &evidence, O::reconstructed, QSColorChannel::green,
         QSColorChannel::red},
        {"two clipped", {0.02, 0.01, 0.0}, true, &evidence, O::severalChannelsClipped, {}, {}},
        {"all crushed alike", {0.002, 0.002, 0.002}, true, &evidence, O::notClipped, {}, {}},
        {"below 0.005", {0.004, 0.0, 0.0}, true, &evidence, O::notClipped, {}, {}},
        {"black-and-white film", {0.02, 0.0, 0.0}, false, &evidence, O::notColorNegative, {}, {}},
        {"no donor evidence", {0.02, 0.0, 0.0}, true, &noEvidence, O::noRatioEvidence, {}, {}},
    };
    for (const Row& row : rows) {
        ClipFindings f = clipEvidence(clipHistograms(row.fractions[0], row.fractions[1], row.fractions[2]),
                                      *row.raster, rasterArea(10, 10, 0.0), row.colour);
        EXPECT_EQ(f.evidence.outcome, row.outcome) << row.name;
        // The fractions are reported for every outcome, also when nothing is reconstructed.
        EXPECT_DOUBLE_EQ(f.evidence.redClipFraction, row.fractions[0]) << row.name;
        EXPECT_DOUBLE_EQ(f.evidence.blueClipFraction, row.fractions[2]) << row.name;
        EXPECT_EQ(f.reconstruction.has_value(), row.outcome == O::reconstructed) << row.name;
        // The expected channel and donor are filled in only for the reconstructed rows, so they
        // may be read only here.
        if (f.reconstruction) {
            EXPECT_EQ(f.reconstruction->channel, *row.channel) << row.name;
            EXPECT_EQ(f.reconstruction->donor, *row.donor) << row.name;
            EXPECT_EQ(f.reconstruction->threshold, 0.0004) << row.name;
            EXPECT_DOUBLE_EQ(f.reconstruction->redClipFraction, row.fractions[0]) << row.name;
        }
    }
}

TEST(ClipEvidence, DonorRatioIsTheMedianRatioWithinOneBin)
{
    // Red 1 : 4 of green on 60 pixels, 1 : 2 on 40: the median is 1 : 4.
    const AnalysisRaster raster = rasterOf(10, 10, [](int x, int) {
        return x < 6 ? Linear{0.001, 0.004, 0.3} : Linear{0.002, 0.004, 0.3};
    });
    ClipFindings f = clipEvidence(clipHistograms(0.02, 0, 0), raster, rasterArea(10, 10, 0.0), true);
    ASSERT_TRUE(f.reconstruction);
    // The error is measured in stops because the ratio is known only to one bin of 24 / 8192 ≈
    // 0.003 stops. The mean ratio, 0.35, would be off by almost half a stop.
    EXPECT_LT(std::fabs(std::log2(f.reconstruction->ratio / 0.25)), 24.0 / 8192 + 1e-3);
}
