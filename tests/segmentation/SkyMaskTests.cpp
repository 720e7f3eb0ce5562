#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "Brisane/segmentation/SkyMask.h"
#include "segmentation/SegmentationTestSupport.h"
#include "support/TestPaths.h"

using brisane::Image;
using quessel::test::bytesOf;
using quessel::test::fixturePath;
namespace seg = brisane::SegmentationService;

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// An sRGB image whose pixel (x, y) has the colour `colour(x, y)`. At 384 pixels or fewer on the
// long side it is the working grid itself, so its bytes reach the region growing unchanged.
Image paintedImage(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    cv::Mat pixels(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            pixels.at<cv::Vec3b>(y, x) = {c[0], c[1], c[2]};
        }
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

Image uniformImage(int width, int height, Rgb colour)
{
    return paintedImage(width, height, [&](int, int) { return colour; });
}

// The mask's byte at column x, row y.
std::uint8_t at(const Image& mask, int x, int y)
{
    return mask.row(y)[x];
}

std::size_t countAtLeast(const std::vector<std::uint8_t>& bytes, std::uint8_t threshold)
{
    return std::size_t(std::count_if(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b >= threshold; }));
}

constexpr Rgb lightBlue = {150, 190, 235};

}  // namespace

TEST(SkyMask, TheMaskHasTheWorkingGridsSize)
{
    struct Row {
        int width, height, gridWidth, gridHeight;
    };
    const Row rows[] = {
        {6000, 4000, 384, 256},
        {100, 50, 100, 50},
        {4000, 40, 384, 8},     // 3.84 rounds to 4, then the smallest side 8
        {40, 4000, 8, 384},
        {384, 384, 384, 384},
        {385, 3, 384, 8},
        {1000, 999, 384, 384},  // 383.6 rounds to 384
        {3, 2, 8, 8},
        {770, 100, 384, 50},    // 49.87 rounds to 50
    };
    for (const Row& row : rows) {
        const Image image = brisane::makeImage(cv::Mat(row.height, row.width, CV_8UC1, cv::Scalar(20)),
                                               brisane::ColorSpace::named(brisane::NamedColorSpace::grayGamma22));
        const Image mask = seg::skyRegionMask(image);
        EXPECT_EQ(mask.width(), row.gridWidth) << row.width << " x " << row.height;
        EXPECT_EQ(mask.height(), row.gridHeight) << row.width << " x " << row.height;
        EXPECT_EQ(mask.channels(), 1);
    }
}

TEST(SkyMask, SeedsComeOnlyFromTheSeedBand)
{
    // Grey rows: 35 above `firstLightRow`, 40 from it on. 40 (0.157) is bright enough to seed and
    // 35 (0.137) is not, and the step of 5 / 255 stays below both gradient limits, so the first
    // seed is exactly `firstLightRow` and a seed floods the whole grid.
    struct Row {
        int width, height, firstLightRow;
        bool sky;
    };
    const Row rows[] = {
        {384, 150, 5, true},   // a band of 150 / 25 = 6 rows holds row 5
        {384, 150, 6, false},
        {384, 49, 1, true},    // under 50 rows the band is 2 rows
        {384, 49, 2, false},
        {384, 50, 1, true},    // 50 / 25 = 2
        {384, 50, 2, false},
        {384, 300, 11, true},  // 12 rows
        {384, 300, 12, false},
    };
    for (const Row& row : rows) {
        const Image image = paintedImage(row.width, row.height, [&](int, int y) {
            const std::uint8_t v = y < row.firstLightRow ? 35 : 40;
            return Rgb{v, v, v};
        });
        const std::vector<std::uint8_t> mask = bytesOf(seg::skyRegionMask(image));
        if (row.sky)
            EXPECT_EQ(mask, std::vector<std::uint8_t>(mask.size(), 255)) << row.height << " rows, light from " << row.firstLightRow;
        else
            EXPECT_EQ(mask, std::vector<std::uint8_t>(mask.size(), 0)) << row.height << " rows, light from " << row.firstLightRow;
    }
}

TEST(SkyMask, UniformImagesAreAllSkyOrNone)
{
    const std::vector<std::uint8_t> blue = bytesOf(seg::skyRegionMask(uniformImage(200, 120, lightBlue)));
    EXPECT_EQ(blue, std::vector<std::uint8_t>(200 * 120, 255)) << "light blue floods the grid; the blur keeps 255";
    // Luminance 38 / 255 = 0.149 is not above 0.15: no seed.
    const std::vector<std::uint8_t> dark = bytesOf(seg::skyRegionMask(uniformImage(200, 120, {38, 38, 38})));
    EXPECT_EQ(dark, std::vector<std::uint8_t>(200 * 120, 0));
}

TEST(SkyMask, ARegionUnderOnePercentOfTheGridIsNoSky)
{
    // A 100 x 100 grid: 1% is 100 pixels. A light patch in the top-left corner against black;
    // its last row and column sit on the edge's gradient, so the region is one smaller each way.
    struct Row {
        int patchWidth, patchHeight;
        bool sky;
    };
    const Row rows[] = {{12, 10, false}, {11, 11, true}, {10, 12, false}};  // 99, 100 and 99 pixels
    for (const Row& row : rows) {
        const Image image = paintedImage(100, 100, [&](int x, int y) {
            return x < row.patchWidth && y < row.patchHeight ? lightBlue : Rgb{0, 0, 0};
        });
        const std::vector<std::uint8_t> mask = bytesOf(seg::skyRegionMask(image));
        EXPECT_EQ(countAtLeast(mask, 1) > 0, row.sky) << row.patchWidth << " x " << row.patchHeight;
    }
}

TEST(SkyMask, RegionEdgesAreSoftenedOverTwoPixels)
{
    // Light blue on rows 0…29 over black: row 29 sits on the edge's gradient, so the region's
    // last row is 28, and the rows around it read 204, 153, 102, 51 (truncated window means).
    const Image image = paintedImage(60, 60, [](int, int y) { return y < 30 ? lightBlue : Rgb{0, 0, 0}; });
    const Image mask = seg::skyRegionMask(image);
    const std::uint8_t expected[] = {255, 255, 204, 153, 102, 51, 0, 0};
    for (int k = 0; k < 8; ++k)
        for (int x : {0, 1, 30, 59})
            EXPECT_EQ(at(mask, x, 25 + k), expected[k]) << "row " << 25 + k << ", column " << x;
    EXPECT_EQ(at(mask, 0, 0), 255) << "the grid's border is not softened";
}

TEST(SkyMask, GrowthStopsAtColourAndGradientEdges)
{
    // Rows 0…19 hold the top colour, the rest the bottom colour; the step between them is a
    // colour difference of `distance` and a luminance difference of `step`.
    struct Row {
        const char* label;
        Rgb top, bottom;
        bool floods;
    };
    const Row rows[] = {
        // (±30 on red and blue) differs by 0.166 in colour, 0.017 in luminance
        {"colour 0.166 away", {128, 128, 128}, {158, 128, 98}, false},
        // (±24) 0.133 in colour, 0.013 in luminance
        {"colour 0.133 away", {128, 128, 128}, {152, 128, 104}, true},
        // grey 12 brighter: a luminance step of 0.047, colour 0.08 away
        {"a gradient of 0.047", {128, 128, 128}, {140, 140, 140}, false},
        // grey 10 brighter: 0.039
        {"a gradient of 0.039", {128, 128, 128}, {138, 138, 138}, true},
    };
    for (const Row& row : rows) {
        const Image image = paintedImage(80, 80, [&](int, int y) { return y < 20 ? row.top : row.bottom; });
        const Image mask = seg::skyRegionMask(image);
        EXPECT_EQ(at(mask, 40, 10), 255) << row.label;
        EXPECT_EQ(at(mask, 40, 70), row.floods ? 255 : 0) << row.label;
    }
}

TEST(SkyMask, BoxBlurIsAClippedTruncatedMeanAlongRowsThenColumns)
{
    const std::vector<std::uint8_t> step = {255, 0, 0, 0, 0};
    EXPECT_EQ(seg::boxBlur(step, 5, 1, 0), step);
    EXPECT_EQ(seg::boxBlur(step, 5, 1, -1), step);
    // Column 0 sees 3 values, column 1 four, column 2 five: 85, 63, 51.
    EXPECT_EQ(seg::boxBlur(step, 5, 1, 2), (std::vector<std::uint8_t>{85, 63, 51, 0, 0}));
    EXPECT_EQ(seg::boxBlur(step, 1, 5, 2), (std::vector<std::uint8_t>{85, 63, 51, 0, 0}));
    // Rows first, truncated, then columns: a single 255 in a 3 x 3 grid with radius 1.
    const std::vector<std::uint8_t> dot = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    // Rows: 127, 85, 127 in the middle row; columns: (0 + 127) / 2 = 63 at the corners, 85 / 3 = 28 in the middle.
    EXPECT_EQ(seg::boxBlur(dot, 3, 3, 1), (std::vector<std::uint8_t>{63, 42, 63, 42, 28, 42, 63, 42, 63}));
    EXPECT_THROW(seg::boxBlur(step, 4, 1, 2), std::invalid_argument);
}

TEST(SkyMask, ANullImageCannotBeDrawn)
{
    try {
        seg::skyMask(Image());
        ADD_FAILURE() << "no error";
    } catch (const seg::SegmentationError& error) {
        EXPECT_EQ(error.errorCase(), seg::SegmentationError::Case::bufferConversionFailed);
    }
}

TEST(SkyMask, TheSkyOfARealLandscape)
{
    // A RAW landscape seen from a tower: sky with clouds over the upper half, the horizon a
    // little below it, forest over the lower third.
    const Image landscape = brisane::decodeFullResolution(fixturePath("segmentation/landscape_eos30d_768.jpg"));
    const Image mask = seg::skyMask(landscape);
    ASSERT_EQ(mask.width(), 384);
    ASSERT_EQ(mask.height(), 256);
    std::size_t upper = 0, lower = 0, lowerThird = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 384; ++x) {
            if (at(mask, x, y) < 128)
                continue;
            (y < 128 ? upper : lower) += 1;
            if (y >= 2 * 256 / 3)
                ++lowerThird;
        }
    EXPECT_GT(upper, std::size_t(0.25 * 384 * 128)) << "a good part of the upper half is sky";
    EXPECT_GT(upper, 10 * lower) << "the sky lies mostly in the upper half";
    EXPECT_LT(lowerThird, std::size_t(0.01 * 384 * 86)) << "the forest is left out";
}
