// RAW files with unusual or damaged development data: filter patterns that are not a two-by-two
// Bayer block, margins around the visible frame, frames a few photosites across and frames whose
// rows end at a band's edge, white-balance gains thousands of times apart, a white level one
// step above black, colour matrices without an inverse. Each develops as LibRaw's own
// development does, or, where LibRaw's arithmetic overflows, to saturated rather than black
// photosites; none crashes (the sanitizer builds check that nothing reads or writes outside
// its buffers).

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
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
using test::firstDifference;
using test::unpacksAsPlainBayerMosaic;
namespace files = quessel::test;

// Photosites with structure in both directions and every phase of the pattern: no two
// neighbours alike, so that a channel read from the wrong photosite shows.
std::vector<std::uint16_t> structuredPhotosites(int width, int height, std::uint16_t low, std::uint16_t high)
{
    std::vector<std::uint16_t> values;
    values.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double wave = 0.5 + 0.25 * std::sin(x * 0.7 + y * 0.3) + 0.2 * std::cos(y * 1.1 - x * 0.2);
            const double level = std::clamp(wave + ((x * 7 + y * 13) % 11) * 0.005, 0.0, 1.0);
            values.push_back(static_cast<std::uint16_t>(low + std::lround(level * (high - low))));
        }
    return values;
}

struct UnusualMosaic {
    const char* name;
    int width, height;  // the photosites, margins included
    files::DngOptions options;
    bool developedInBands;  // or by LibRaw, as the bands are made for ordinary mosaics only
};

void PrintTo(const UnusualMosaic& row, std::ostream* out)
{
    *out << row.name;
}

files::DngOptions withPattern(std::array<std::uint8_t, 4> pattern)
{
    return {.cfaPattern = pattern};
}

files::DngOptions withActiveArea(std::array<std::uint32_t, 4> area)
{
    files::DngOptions options;
    options.activeArea = area;
    return options;
}

class UnusualBayerMosaic : public testing::TestWithParam<UnusualMosaic> {};

// Ordinary mosaics are developed in bands, to LibRaw's pixels; anything else is left to LibRaw;
// both developments end the same way.
TEST_P(UnusualBayerMosaic, DevelopsAsLibRawDoes)
{
    const UnusualMosaic& row = GetParam();
    TemporaryDirectory folder;
    files::DngOptions options = row.options;
    options.photosites = structuredPhotosites(row.width, row.height, options.blackLevel,
                                              static_cast<std::uint16_t>(options.whiteLevel - 40));
    const auto path = folder / "mosaic.dng";
    files::writeBayerDng(path, row.width, row.height, 0, 0, 0, options);

    EXPECT_EQ(unpacksAsPlainBayerMosaic(path), row.developedInBands);
    RawDevelopment bands = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::parallelBands);
    RawDevelopment reference = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::libRaw);
    ASSERT_EQ(bands.outcome, reference.outcome);
    // Frames left to LibRaw are developed by it either way (and its own development of some
    // patterns that are not a Bayer block differs from one run to the next).
    if (row.developedInBands && reference.outcome == RawDevelopment::Outcome::developed) {
        EXPECT_EQ(firstDifference(imagePixels(bands.image), imagePixels(reference.image)), "none");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dng, UnusualBayerMosaic,
    testing::Values(
        // Patterns with three colours that are not a Bayer block: the greens in one row, in one
        // column, or one colour twice beside a green. Frames of several bands.
        UnusualMosaic{"greensInOneRow", 40, 100, withPattern({1, 1, 0, 2}), false},
        UnusualMosaic{"greensInOneColumn", 40, 100, withPattern({1, 0, 1, 2}), false},
        UnusualMosaic{"redTwiceInARow", 40, 100, withPattern({0, 0, 1, 2}), false},
        UnusualMosaic{"blueTwiceOnADiagonal", 40, 100, withPattern({2, 1, 0, 2}), false},
        // Frames whose last rows fall just inside, at or just past the edge of a band of rows.
        UnusualMosaic{"exactlyTwoBands", 24, 64, {}, true},
        UnusualMosaic{"oneRowIntoTheThirdBand", 25, 65, {}, true},
        UnusualMosaic{"threeRowsIntoTheSecondBand", 26, 35, {}, true},
        UnusualMosaic{"fourRowsShortOfTwoBands", 27, 60, {}, true},
        // Frames a few photosites across: LibRaw takes none, and neither may the bands.
        UnusualMosaic{"onePhotosite", 1, 1, {}, false},
        UnusualMosaic{"twoByTwo", 2, 2, {}, false},
        UnusualMosaic{"threeByThree", 3, 3, {}, false},
        UnusualMosaic{"oneRow", 40, 1, {}, false},
        UnusualMosaic{"oneColumn", 1, 40, {}, false},
        UnusualMosaic{"eightByEight", 8, 8, {}, false},
        // Margins of odd and even widths around the visible frame (the pattern is the visible
        // frame's, as DNG has it).
        UnusualMosaic{"oddMarginsAllRound", 45, 77, withActiveArea({3, 5, 70, 42}), true},
        UnusualMosaic{"evenTopOddLeft", 40, 72, withActiveArea({2, 1, 72, 40}), true},
        UnusualMosaic{"marginsLeavingASmallFrame", 40, 40, withActiveArea({9, 7, 33, 31}), true}),
    [](const testing::TestParamInfo<UnusualMosaic>& info) { return std::string(info.param.name); });

struct SaturatingMosaic {
    const char* name;
    std::vector<float> asShotNeutral;
    std::uint16_t blackLevel, whiteLevel, photosite;
};

void PrintTo(const SaturatingMosaic& row, std::ostream* out)
{
    *out << row.name;
}

class SaturatingBayerMosaic : public testing::TestWithParam<SaturatingMosaic> {};

// Every photosite of the frame is far above the white level once balanced, so every pixel is
// white: the scaled values lie beyond an int, and must clip, not wrap to black.
TEST_P(SaturatingBayerMosaic, DevelopsToWhite)
{
    const SaturatingMosaic& row = GetParam();
    TemporaryDirectory folder;
    files::DngOptions options{.asShotNeutral = row.asShotNeutral, .blackLevel = row.blackLevel, .whiteLevel = row.whiteLevel};
    const auto path = folder / "saturated.dng";
    files::writeBayerDng(path, 48, 40, row.photosite, row.photosite, row.photosite, options);

    RawDevelopment development = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::parallelBands);
    ASSERT_EQ(development.outcome, RawDevelopment::Outcome::developed);
    const cv::Mat& pixels = imagePixels(development.image);
    double darkest = 0;
    cv::minMaxLoc(pixels.reshape(1), &darkest);
    EXPECT_EQ(darkest, 65535.0);
}

INSTANTIATE_TEST_SUITE_P(
    Dng, SaturatingBayerMosaic,
    testing::Values(
        // A white level one step above black: the gain is 65535.
        SaturatingMosaic{"whiteLevelOneAboveBlack", {1.0f, 1.0f, 1.0f}, 1024, 1025, 60000},
        // Red's as-shot gain five thousand times green's and blue's.
        SaturatingMosaic{"redGainThousandsOfTimesTheOthers", {0.0002f, 1.0f, 1.0f}, 0, 1000, 8000}),
    [](const testing::TestParamInfo<SaturatingMosaic>& info) { return std::string(info.param.name); });

// Colour matrices without an inverse (all zeros, all ones): whatever LibRaw makes of them, the
// bands develop the frame as LibRaw's own development does.
class DegenerateColourMatrix : public testing::TestWithParam<std::array<float, 9>> {};

TEST_P(DegenerateColourMatrix, DevelopsAsLibRawDoes)
{
    TemporaryDirectory folder;
    files::DngOptions options;
    options.colorMatrix = GetParam();
    options.photosites = structuredPhotosites(40, 40, 0, 4000);
    const auto path = folder / "zero-matrix.dng";
    files::writeBayerDng(path, 40, 40, 0, 0, 0, options);

    RawDevelopment bands = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::parallelBands);
    RawDevelopment reference = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::libRaw);
    ASSERT_EQ(bands.outcome, reference.outcome);
    if (reference.outcome == RawDevelopment::Outcome::developed) {
        EXPECT_EQ(firstDifference(imagePixels(bands.image), imagePixels(reference.image)), "none");
    }
}

INSTANTIATE_TEST_SUITE_P(Dng, DegenerateColourMatrix,
                         testing::Values(std::array<float, 9>{}, std::array<float, 9>{1, 1, 1, 1, 1, 1, 1, 1, 1}));

}  // namespace
}  // namespace brisane
