#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <opencv2/core.hpp>

#include "Brisane/io/BayerDevelopment.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/platform/ImageMat.h"
#include "io/DecodeTestFiles.h"
#include "io/RawDevelopmentComparison.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
using test::expectTheSameDevelopment;
using test::unpacksAsPlainBayerMosaic;
namespace files = quessel::test;

// Photosites of a scene with edges in every direction and noise: a slow ramp, a bright disc,
// thin diagonal stripes and a few flat patches (where the demosaicker's two diagonals tie), all
// between `black` and `peak`.
std::vector<std::uint16_t> texturedPhotosites(int width, int height, std::uint16_t black, std::uint16_t peak,
                                              unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::vector<std::uint16_t> values;
    values.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double level = 0.15 + 0.4 * x / width;
            if (std::hypot(x - width * 0.6, y - height * 0.4) < std::min(width, height) * 0.3)
                level += 0.5;
            if ((x + 2 * y) % 7 < 2)
                level *= 0.3;
            bool flat = x % 16 < 5 && y % 16 < 5;
            if (!flat)
                level += noise(random);
            double value = black + std::clamp(level, 0.0, 1.0) * (peak - black);
            values.push_back(static_cast<std::uint16_t>(std::lround(value)));
        }
    return values;
}

struct MosaicCase {
    const char* name;
    int width, height;
    std::array<std::uint8_t, 4> cfaPattern;
    std::uint16_t blackLevel, whiteLevel, peak;
    std::vector<float> asShotNeutral;
};

void PrintTo(const MosaicCase& row, std::ostream* out)
{
    *out << row.name;
}

class BayerDevelopment : public testing::TestWithParam<MosaicCase> {};

TEST_P(BayerDevelopment, GivesLibRawsPixelsValueForValue)
{
    const MosaicCase& row = GetParam();
    TemporaryDirectory folder;
    files::DngOptions options{.asShotNeutral = row.asShotNeutral,
                              .blackLevel = row.blackLevel,
                              .whiteLevel = row.whiteLevel,
                              .cfaPattern = row.cfaPattern,
                              .photosites = texturedPhotosites(row.width, row.height, row.blackLevel, row.peak, 7)};
    const auto path = folder / "mosaic.dng";
    files::writeBayerDng(path, row.width, row.height, 0, 0, 0, options);

    ASSERT_TRUE(unpacksAsPlainBayerMosaic(path));
    expectTheSameDevelopment(path);
}

INSTANTIATE_TEST_SUITE_P(
    Dng, BayerDevelopment,
    testing::Values(
        // Odd sizes: the last column and row are of the other phase of the pattern.
        MosaicCase{"rggbOddSizeClippedHighlights", 61, 47, {0, 1, 1, 2}, 0, 4095, 4095, {1.0f, 1.0f, 1.0f}},
        // More rows than one band, and a black level.
        MosaicCase{"bggrOverSeveralBands", 64, 90, {2, 1, 1, 0}, 256, 4095, 3900, {1.0f, 1.0f, 1.0f}},
        // The data's maximum well below the white level: the white level stays.
        MosaicCase{"grbgTintedDimFrame", 33, 40, {1, 0, 2, 1}, 64, 4095, 2500, {0.5f, 1.0f, 0.8f}},
        // The data's maximum just below the white level: the white level is lowered to it.
        MosaicCase{"gbrgSixteenBitsNearWhite", 48, 36, {1, 2, 0, 1}, 0, 65535, 60000, {0.7f, 1.0f, 0.6f}},
        // LibRaw takes no frame under 22 photosites a side.
        MosaicCase{"smallestFrame", 22, 22, {0, 1, 1, 2}, 0, 4095, 4000, {1.0f, 1.0f, 1.0f}},
        MosaicCase{"narrowAndTall", 23, 100, {0, 1, 1, 2}, 128, 16383, 15000, {0.9f, 1.0f, 0.5f}}),
    [](const testing::TestParamInfo<MosaicCase>& info) { return std::string(info.param.name); });

TEST(BayerDevelopmentOfACameraFile, GivesLibRawsPixelsValueForValue)
{
    const auto path = quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng");
    ASSERT_TRUE(unpacksAsPlainBayerMosaic(path));
    expectTheSameDevelopment(path);
}

// The frame the developer faults in while LibRaw unpacks: its layout is known from the opened
// file, and the development writes every value of it (what it held before never shows).
TEST(BayerDevelopmentOfACameraFile, WritesEveryValueOfTheFrameItIsGiven)
{
    const auto path = quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng");
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    ASSERT_EQ(processor->open_file(path.c_str()), LIBRAW_SUCCESS);
    EXPECT_TRUE(hasPlainBayerLayout(*processor));
    EXPECT_FALSE(isPlainBayerMosaic(*processor));
    ASSERT_EQ(processor->unpack(), LIBRAW_SUCCESS);
    ASSERT_TRUE(isPlainBayerMosaic(*processor));
    const auto& sizes = processor->imgdata.sizes;

    const cv::Mat fresh = developBayerMosaic(*processor);
    cv::Mat frame(sizes.height, sizes.width, CV_16UC4, cv::Scalar::all(43981));
    const cv::Mat developed = developBayerMosaic(*processor, frame);
    EXPECT_EQ(developed.data, frame.data);
    EXPECT_EQ(test::firstDifference(developed, fresh), "none");
    // A frame of another size is not written; the development gets one of its own.
    cv::Mat small(8, 8, CV_16UC4, cv::Scalar::all(1));
    const cv::Mat own = developBayerMosaic(*processor, small);
    EXPECT_NE(own.data, small.data);
    EXPECT_EQ(test::firstDifference(own, fresh), "none");
}

}  // namespace
}  // namespace brisane
