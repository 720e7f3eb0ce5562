// Colour-guided upsampling of label maps, the chessboard distance, an image's RGBA bytes and the
// sky mask image.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <array>
#include <functional>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "SceneTestSupport.h"
#include "app/scene/ChessboardDistance.h"
#include "app/scene/ColorGuidedUpsampling.h"
#include "app/scene/RgbaBytes.h"
#include "app/scene/SkyMaskImage.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using GuideColour = std::array<int, 3>;

// Opaque RGBA bytes of W × H pixels coloured by `colour(x, y)`.
std::vector<std::uint8_t> rgbaOf(std::int64_t W, std::int64_t H, const std::function<GuideColour(std::int64_t, std::int64_t)>& colour)
{
    std::vector<std::uint8_t> bytes(std::size_t(W * H * 4));
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            const GuideColour c = colour(x, y);
            std::uint8_t* p = bytes.data() + 4 * (y * W + x);
            p[0] = std::uint8_t(c[0]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[2]), p[3] = 255;
        }
    return bytes;
}

// A label map of w × h cells, labelled where `labelled(cx, cy)`.
std::vector<std::uint8_t> labelsOf(std::int64_t w, std::int64_t h, const std::function<bool(std::int64_t, std::int64_t)>& labelled)
{
    std::vector<std::uint8_t> labels(std::size_t(w * h));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            labels[std::size_t(y * w + x)] = labelled(x, y) ? 1 : 0;
    return labels;
}

// ---- Chessboard distance --------------------------------------------------------------------------

TEST(ChessboardDistance, DistancesToTheNearestSetPixel)
{
    std::vector<std::uint8_t> mask(7 * 5, 0);
    mask[0] = 1;
    const auto corner = chessboardDistanceMap(mask, 7, 5);
    ASSERT_EQ(corner.size(), mask.size());
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 7; ++x)
            EXPECT_EQ(corner[std::size_t(y * 7 + x)], std::max(x, y)) << x << ", " << y;

    mask[6 * 1 + 4 * 7] = 1;  // (6, 4): the far corner too
    const auto twoCorners = chessboardDistanceMap(mask, 7, 5);
    EXPECT_EQ(twoCorners[std::size_t(2 * 7 + 3)], 3);
    EXPECT_EQ(twoCorners[std::size_t(4 * 7 + 3)], 3);
    EXPECT_EQ(twoCorners[std::size_t(0 * 7 + 5)], 4);

    const auto none = chessboardDistanceMap(std::vector<std::uint8_t>(7 * 5, 0), 7, 5);
    EXPECT_EQ(none, std::vector<std::int32_t>(35, 12));

    EXPECT_TRUE(chessboardDistanceMap(std::vector<std::uint8_t>(34, 0), 7, 5).empty());
    EXPECT_TRUE(chessboardDistanceMap({}, 0, 5).empty());
}

// ---- RGBA bytes -----------------------------------------------------------------------------------

TEST(RgbaBytes, PremultipliedSRGBBytesAtTheImagesOwnSize)
{
    const auto red = rgbaBytes(test::solidImage(3, 2, {255, 0, 0}));
    ASSERT_TRUE(red);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), {255, 0, 0, 255});
    EXPECT_EQ(*red, expected);

    // Straight alpha comes out premultiplied.
    cv::Mat pixels(1, 1, CV_8UC4, cv::Scalar(200, 100, 0, 128));
    const auto half = rgbaBytes(brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), brisane::AlphaMode::straight));
    ASSERT_TRUE(half);
    EXPECT_NEAR((*half)[0], 100, 1);
    EXPECT_NEAR((*half)[1], 50, 1);
    EXPECT_EQ((*half)[2], 0);
    EXPECT_EQ((*half)[3], 128);

    EXPECT_FALSE(rgbaBytes(brisane::Image{}));
}

// ---- Upsampling -----------------------------------------------------------------------------------

TEST(ColorGuidedUpsampling, FallsBackToTheLabelsItWasGiven)
{
    const auto labels = labelsOf(8, 8, [](auto x, auto) { return x < 4; });
    const auto rgba = rgbaOf(32, 32, [](auto, auto) { return GuideColour{90, 140, 230}; });
    struct Case {
        const char* name;
        std::vector<std::uint8_t> labels;
        std::int64_t w, h;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<std::uint8_t> shortLabels = labels;
    shortLabels.pop_back();
    std::vector<std::uint8_t> longRgba = rgba;
    longRgba.push_back(0);
    const Case cases[] = {
        {"labels of another length", shortLabels, 8, 8, rgba},
        {"RGBA of another length", labels, 8, 8, longRgba},
        {"nothing labelled", std::vector<std::uint8_t>(64, 0), 8, 8, rgba},
        {"everything labelled", std::vector<std::uint8_t>(64, 1), 8, 8, rgba},
        {"only band cells labelled", labelsOf(8, 8, [](auto x, auto) { return x == 7; }), 8, 8, rgba},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upsampleLabelMapColorGuided(c.labels, c.w, c.h, c.rgba, 32, 32), c.labels);
    }
}

// The label edge lies between cells 3 and 4 (pixel 32); the image's edge at pixel 30.
TEST(ColorGuidedUpsampling, EdgesFollowTheImage)
{
    const auto labels = labelsOf(8, 8, [](auto x, auto) { return x < 4; });
    const auto rgba = rgbaOf(64, 64, [](auto x, auto) { return x < 30 ? GuideColour{90, 140, 230} : GuideColour{60, 90, 40}; });
    const auto out = upsampleLabelMapColorGuided(labels, 8, 8, rgba, 64, 64);
    ASSERT_EQ(out.size(), 64u * 64u);
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x)
            ASSERT_EQ(out[std::size_t(y * 64 + x)], x < 30 ? 255 : 0) << x << ", " << y;
}

// Labelled samples (100, 100, 100), background samples (82, 96, 100). A band pixel at squared
// distance 100 from the labelled mean and 80 from the background mean keeps its cell's label on
// either side; one at a mean's very colour takes that side.
TEST(ColorGuidedUpsampling, BandPixelsChangeSideOnlyWhenClearlyCloserToTheOther)
{
    const GuideColour labelled{100, 100, 100}, background{82, 96, 100}, between{90, 100, 100};
    struct Case {
        const char* name;
        std::int64_t x;  // in a labelled band cell below 16, a background one from 16
        GuideColour colour;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"labelled cell, 100 against 80", 12, between, 255},
        {"background cell, 80 against 100", 18, between, 0},
        {"labelled cell, the background colour", 12, background, 0},
        {"background cell, the labelled colour", 18, labelled, 255},
    };
    const auto labels = labelsOf(8, 8, [](auto x, auto) { return x < 4; });  // cells of 4 × 4 pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rgba = rgbaOf(32, 32, [&](auto x, auto y) {
            if (x == c.x && y == 13)
                return c.colour;
            return x < 16 ? labelled : background;
        });
        const auto out = upsampleLabelMapColorGuided(labels, 8, 8, rgba, 32, 32);
        ASSERT_EQ(out.size(), 32u * 32u);
        EXPECT_EQ(out[std::size_t(13 * 32 + c.x)], c.expected);
    }
}

// Cells of 2 × 2 pixels on a 128 × 64 image: two tiles. The right tile's only labelled samples are
// the interior of a bright blob (one row of 23 or 24 cells); the left tile's are dark grey. A
// mid-grey pixel in the blob is dark next to the blob's own mean (200), not next to the image's
// (about 65): it is cut out only when the tile has 24 samples.
TEST(ColorGuidedUpsampling, TilesWithFewerThan24SamplesUseTheImageMean)
{
    for (const std::int64_t interior : {23, 24}) {
        SCOPED_TRACE(interior);
        const std::int64_t blobEnd = 34 + interior + 4;  // cells 34 … blobEnd − 1, rows 10 … 14
        const auto labels = labelsOf(64, 32, [&](auto cx, auto cy) {
            return cx < 20 || (cx >= 34 && cx < blobEnd && cy >= 10 && cy <= 14);
        });
        const auto rgba = rgbaOf(128, 64, [&](auto x, auto y) {
            if (x == 81 && y == 24)
                return GuideColour{130, 130, 130};
            if (x / 2 < 20)
                return GuideColour{60, 60, 60};
            if (x / 2 >= 34 && x / 2 < blobEnd && y / 2 >= 10 && y / 2 <= 14)
                return GuideColour{200, 200, 200};
            return GuideColour{20, 120, 20};
        });
        const auto out = upsampleLabelMapColorGuided(labels, 64, 32, rgba, 128, 64);
        ASSERT_EQ(out.size(), 128u * 64u);
        EXPECT_EQ(out[std::size_t(24 * 128 + 81)], interior == 24 ? 0 : 255);
        EXPECT_EQ(out[std::size_t(24 * 128 + 83)], 255);
    }
}

// Cells of 4 × 4 pixels (s = 4): a dark wire two pixels wide across the sky is cut out, a dark
// cloud twenty pixels thick stays sky.
TEST(ColorGuidedUpsampling, ThinDarkComponentsAreCutOutThickOnesStay)
{
    const auto labels = labelsOf(64, 32, [](auto, auto cy) { return cy < 24; });
    const auto rgba = rgbaOf(256, 128, [](auto x, auto y) {
        if (y >= 96)
            return GuideColour{40, 70, 30};
        if (y == 20 || y == 21)
            return GuideColour{30, 30, 30};
        if (x >= 100 && x < 120 && y >= 40 && y < 60)
            return GuideColour{60, 60, 70};
        return GuideColour{150, 190, 250};
    });
    const auto out = upsampleLabelMapColorGuided(labels, 64, 32, rgba, 256, 128);
    ASSERT_EQ(out.size(), 256u * 128u);
    const auto at = [&](std::int64_t x, std::int64_t y) { return out[std::size_t(y * 256 + x)]; };
    for (std::int64_t x = 0; x < 256; ++x) {
        EXPECT_EQ(at(x, 20), 0);
        EXPECT_EQ(at(x, 21), 0);
        EXPECT_EQ(at(x, 19), 255);
        EXPECT_EQ(at(x, 120), 0);
    }
    for (std::int64_t y = 40; y < 60; ++y)
        for (std::int64_t x = 100; x < 120; ++x)
            ASSERT_EQ(at(x, y), 255) << x << ", " << y;
}

// ---- The sky mask image ---------------------------------------------------------------------------

RVSceneAnalysis::Result skyResult(std::int64_t width, std::int64_t height, std::int64_t skyRows)
{
    RVSceneAnalysis::Result result;
    result.width = width;
    result.height = height;
    result.resolvedClassIDs.assign(std::size_t(width * height), 184);
    std::fill_n(result.resolvedClassIDs.begin(), skyRows * width, sceneClass::sky);
    result.waterSurfaceSubtypes.assign(std::size_t(width * height), noSceneClass);
    return result;
}

TEST(SkyMaskImage, UpsamplesWithinTheSizeLimit)
{
    EXPECT_TRUE(upsamplesSkyMask(768, 512, 4096, 4096));
    EXPECT_FALSE(upsamplesSkyMask(768, 512, 4097, 4096));
    EXPECT_FALSE(upsamplesSkyMask(768, 512, 4096, 4097));
    EXPECT_FALSE(upsamplesSkyMask(768, 512, 767, 4096));
    EXPECT_FALSE(upsamplesSkyMask(768, 512, 4096, 511));
    EXPECT_TRUE(upsamplesSkyMask(2, 2, 2, 2));
    EXPECT_FALSE(upsamplesSkyMask(1, 8, 32, 32));
}

TEST(SkyMaskImage, TheSkyAtTheSourceSizeOrTheProxySize)
{
    cv::Mat pixels(32, 32, CV_8UC3, cv::Scalar(60, 90, 40));
    pixels(cv::Rect(0, 0, 32, 14)).setTo(cv::Scalar(90, 140, 230));
    const brisane::Image source = test::imageOf(pixels);

    const brisane::Image upsampled = makeSkyMaskImage(skyResult(8, 8, 4), source);
    ASSERT_EQ(upsampled.width(), 32);
    ASSERT_EQ(upsampled.height(), 32);
    EXPECT_EQ(upsampled.row(13)[5], 255);  // the image's sky reaches row 13
    EXPECT_EQ(upsampled.row(14)[5], 0);    // the label's edge lies at row 16

    struct Case {
        const char* name;
        RVSceneAnalysis::Result result;
        brisane::Image source;
        int width, height;
    };
    const Case cases[] = {
        {"no sky", skyResult(8, 8, 0), source, 8, 8},
        {"a source smaller than the grid", skyResult(8, 8, 4), test::solidImage(6, 32, {90, 140, 230}), 8, 8},
        {"a grid one pixel wide", skyResult(1, 8, 4), source, 1, 8},
        {"no source", skyResult(8, 8, 4), brisane::Image{}, 8, 8},
        {"a source of one colour (no background sample)", skyResult(8, 8, 4), test::solidImage(32, 32, {90, 140, 230}), 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const brisane::Image mask = makeSkyMaskImage(c.result, c.source);
        EXPECT_EQ(mask.width(), c.width);
        EXPECT_EQ(mask.height(), c.height);
    }
}

// The landscape seen from a tower (hazy sky with clouds above, dark forest below), 768 × 512, and
// a sky label map made on a 192 × 128 copy by a brightness rule: upsampled with colour guidance
// the mask agrees with the same rule at full size better than nearest upsampling, differs from it
// only around label edges, and leaves the dark forest of the lower half out.
TEST(ColorGuidedUpsampling, TheSkyOfARealLandscape)
{
    const brisane::Image landscape =
        brisane::decodeFullResolution(test::fixturePath("segmentation/landscape_eos30d_768.jpg"));
    const std::int64_t W = landscape.width(), H = landscape.height(), w = W / 4, h = H / 4;
    const brisane::Image proxy = brisane::drawImage(
        landscape, {int(w), int(h), brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
        brisane::DrawingInterpolation::medium);
    // The hazy sky and its clouds are bright, the forest dark.
    const auto isSky = [](const std::uint8_t* p) { return p[0] + p[1] + p[2] > 120; };
    const auto full = rgbaBytes(landscape);
    const auto small = rgbaBytes(proxy);
    ASSERT_TRUE(full && small);
    std::vector<std::uint8_t> labels(std::size_t(w * h));
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = isSky(small->data() + 4 * i) ? 1 : 0;

    const auto guided = upsampleLabelMapColorGuided(labels, w, h, *full, W, H);
    ASSERT_EQ(std::int64_t(guided.size()), W * H);

    std::vector<std::uint8_t> band(labels.size(), 0);
    for (std::int64_t cy = 0; cy < h; ++cy)
        for (std::int64_t cx = 0; cx < w; ++cx)
            for (std::int64_t dy = -2; dy <= 2; ++dy)
                for (std::int64_t dx = -2; dx <= 2; ++dx) {
                    const std::int64_t ny = std::clamp(cy + dy, std::int64_t(0), h - 1);
                    const std::int64_t nx = std::clamp(cx + dx, std::int64_t(0), w - 1);
                    if (labels[std::size_t(ny * w + nx)] != labels[std::size_t(cy * w + cx)])
                        band[std::size_t(cy * w + cx)] = 1;
                }
    std::int64_t guidedAgrees = 0, nearestAgrees = 0, differences = 0, differencesNearEdges = 0, skyPixels = 0,
                 forest = 0, forestAsSky = 0;
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y * W + x);
            const std::size_t cell = std::size_t(std::min(h - 1, h * (2 * y + 1) / (2 * H)) * w
                                                 + std::min(w - 1, w * (2 * x + 1) / (2 * W)));
            const bool rule = isSky(full->data() + 4 * i);
            const bool nearest = labels[cell] != 0, colourGuided = guided[i] == 255;
            guidedAgrees += colourGuided == rule;
            nearestAgrees += nearest == rule;
            skyPixels += colourGuided;
            if (colourGuided != nearest) {
                ++differences;
                differencesNearEdges += band[cell];
            }
            if (y >= H / 2 && !rule) {
                ++forest;
                forestAsSky += colourGuided;
            }
        }
    EXPECT_GT(skyPixels, W * H / 5) << "a good part of the frame is sky";
    EXPECT_GT(guidedAgrees, nearestAgrees);
    EXPECT_GT(differences, 0);
    EXPECT_GE(double(differencesNearEdges), 0.95 * double(differences));
    EXPECT_GT(forest, W * H / 4);
    EXPECT_LT(double(forestAsSky), 0.01 * double(forest)) << "the forest is left out";
}

}  // namespace
}  // namespace quessel
