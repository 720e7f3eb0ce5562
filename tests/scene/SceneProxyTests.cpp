// The proxy size, the image features and the crop layout of scene analysis.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SceneTestSupport.h"
#include "app/scene/CropLayout.h"
#include "app/scene/ImageFeatures.h"
#include "app/scene/RVSceneAnalysisError.h"
#include "app/scene/SceneProxy.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;
using test::imageOf;
using test::solidImage;

// Sizes keep the proportions until a side would fall below 8. Each side is then raised on its own,
// so 3 × 5 becomes 8 × 8 and the aspect ratio is given up.
TEST(SceneProxy, LongSideAtMost768AndNoSideBelow8)
{
    const struct {
        std::int64_t width, height, proxyWidth, proxyHeight;
    } cases[] = {
        {6000, 4000, 768, 512},
        {500, 300, 500, 300},       // never enlarged
        {2000, 10, 768, 8},         // 3.84 rounds to 4, raised to 8
        {768, 768, 768, 768},
        {4000, 6000, 512, 768},
        {1537, 1000, 768, 500},     // 499.67 rounds up
        {3, 5, 8, 8},
        {1536, 865, 768, 433},      // 432.5 rounds half away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(sceneAnalysisProxySize(c.width, c.height), (SceneProxySize{c.proxyWidth, c.proxyHeight}))
            << c.width << " × " << c.height;
    // The overload that takes an image must agree with the one that takes numbers: 865 × 768 /
    // 1536 = 432.5, hence 433.
    EXPECT_EQ(sceneAnalysisProxySize(solidImage(1536, 865, {1, 2, 3})), (SceneProxySize{768, 433}));
}

TEST(ImageFeatures, FullyBlackImage)
{
    // 20 × 10 lies between the limits of the proxy size, so the planes keep one value for each of
    // the 200 source pixels.
    const RVSceneImageFeatures f = imageFeatures(solidImage(20, 10, {0, 0, 0}));
    // The sizes are asserted, not just expected: a wrong one ends the test before the loop can
    // index past the end of a plane.
    ASSERT_EQ(f.width, 20);
    ASSERT_EQ(f.height, 10);
    for (std::size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(f.luma[i], 0.0f);
        // This is ln(1/4096), the floor of the log plane. It keeps the logarithm finite where luma
        // is 0.
        ASSERT_FLOAT_EQ(f.logLuma[i], -8.317766f);
        // Chroma is a channel's share of the channel sum. Black has a sum of 0, so equal thirds
        // stand in for 0 / 0.
        ASSERT_FLOAT_EQ(f.chromaR[i], 1.0f / 3.0f);
        ASSERT_FLOAT_EQ(f.chromaG[i], 1.0f / 3.0f);
        ASSERT_FLOAT_EQ(f.chromaB[i], 1.0f / 3.0f);
        ASSERT_EQ(f.saturation[i], 0.0f);
        ASSERT_EQ(f.gradientMagnitude[i], 0.0f);
        ASSERT_EQ(f.localTexture[i], 0.0f);
    }
}

// These features depend on a single pixel. Channels are divided by 255 without gamma decoding. For
// pink, 102 / 255 = 0.4, so luma is 0.2126 + 0.7874 × 0.4 = 0.5276, red chroma is 1 / 1.8 and
// saturation is (1 − 0.4) / 1 = 0.6.
TEST(ImageFeatures, PointFeaturesOfSolidColours)
{
    const struct {
        const char* name;
        cv::Vec3b rgb;
        float luma, chromaR, chromaG, chromaB, saturation;
    } cases[] = {
        {"white", {255, 255, 255}, 1.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 0.0f},
        {"red", {255, 0, 0}, 0.2126f, 1.0f, 0.0f, 0.0f, 1.0f},
        {"green", {0, 255, 0}, 0.7152f, 0.0f, 1.0f, 0.0f, 1.0f},
        {"half-blue cyan", {0, 255, 51}, 0.7152f + 0.0722f * 0.2f, 0.0f, 1 / 1.2f, 0.2f / 1.2f, 1.0f},
        {"pink", {255, 102, 102}, 0.2126f + 0.7874f * 0.4f, 1 / 1.8f, 0.4f / 1.8f, 0.4f / 1.8f, 0.6f},
        {"one level above black: luma under 2⁻¹²", {0, 0, 1}, 0.0722f / 255, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const RVSceneImageFeatures f = imageFeatures(solidImage(9, 9, c.rgb));
        // Row 4, column 4 of the 9 × 9 image: 4 × 9 + 4 = 40. It is far from the border, where the
        // neighbourhood features are set to 0 whatever the picture shows.
        const std::size_t centre = 40;
        EXPECT_NEAR(f.luma[centre], c.luma, 1e-6) << c.name;
        EXPECT_NEAR(f.chromaR[centre], c.chromaR, 1e-6) << c.name;
        EXPECT_NEAR(f.chromaG[centre], c.chromaG, 1e-6) << c.name;
        EXPECT_NEAR(f.chromaB[centre], c.chromaB, 1e-6) << c.name;
        EXPECT_NEAR(f.saturation[centre], c.saturation, 1e-6) << c.name;
        // The expectation repeats the floor of the log plane: luma up to 1/4096 gives −8.317766,
        // anything brighter its natural logarithm.
        const float expectedLog = c.luma <= 1.0f / 4096 ? -8.317766f : std::log(c.luma);
        EXPECT_NEAR(f.logLuma[centre], expectedLog, 1e-5) << c.name;
        EXPECT_EQ(f.gradientMagnitude[centre], 0.0f) << c.name << ": a flat image has no gradient";
        EXPECT_EQ(f.localTexture[centre], 0.0f) << c.name;
    }
}

// A vertical edge between two greys, columns 0…4 dark and 5…9 bright.
TEST(ImageFeatures, GradientAndTextureBesideAnEdgeAndZeroOnTheBorder)
{
    // Eight rows is the smallest height that is not stretched. A smaller picture would be
    // resampled and the edge would no longer lie between columns 4 and 5.
    cv::Mat pixels(8, 10, CV_8UC3, cv::Scalar(64, 64, 64));
    pixels.colRange(5, 10).setTo(cv::Scalar(192, 192, 192));
    const RVSceneImageFeatures f = imageFeatures(imageOf(pixels));
    const float dark = std::log(64.0f / 255), bright = std::log(192.0f / 255);
    // Both features are measured on log luma, so the step depends on the ratio of the greys:
    // ln(192 / 64) = ln 3, about 1.0986. That gives a gradient of 0.549 and a texture of 0.366,
    // both below the cap of 1.
    const float step = std::fabs(bright - dark);
    for (int y = 1; y < 7; ++y) {
        // The 3 × 3 window of column 4 reaches one bright column and that of column 5 one dark
        // column, so both give the same values.
        for (int x : {4, 5}) {
            const std::size_t i = std::size_t(y * 10 + x);
            // Sobel across the edge: 4 × step; × 0.125.
            EXPECT_NEAR(f.gradientMagnitude[i], 0.5f * step, 1e-5) << x << "," << y;
            // Three of nine neighbours differ by the step.
            EXPECT_NEAR(f.localTexture[i], step / 3, 1e-5) << x << "," << y;
        }
        // The window of column 2 covers columns 1 to 3, which are all dark.
        EXPECT_EQ(f.gradientMagnitude[std::size_t(y * 10 + 2)], 0.0f);
    }
    for (int x = 0; x < 10; ++x) {
        // Columns 4 and 5 are the telling ones: the edge runs through the top row too, so a zero
        // there comes from the border rule and not from flatness.
        EXPECT_EQ(f.gradientMagnitude[std::size_t(x)], 0.0f) << "top border";
        // Index 70 is the start of row 7, the last of the eight.
        EXPECT_EQ(f.localTexture[std::size_t(70 + x)], 0.0f) << "bottom border";
    }
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(f.gradientMagnitude[std::size_t(y * 10 + 9)], 0.0f) << "right border";
}

TEST(ImageFeatures, GradientIsCappedAt1)
{
    // Black to white is the widest log step, 0 − (−8.3178). Uncapped, the gradient would be about
    // 4.16 and the texture about 2.77.
    cv::Mat pixels(8, 10, CV_8UC3, cv::Scalar(0, 0, 0));
    pixels.colRange(5, 10).setTo(cv::Scalar(255, 255, 255));
    const RVSceneImageFeatures f = imageFeatures(imageOf(pixels));
    EXPECT_EQ(f.gradientMagnitude[3 * 10 + 4], 1.0f);
    EXPECT_EQ(f.localTexture[3 * 10 + 4], 1.0f) << "8.3 × 3 / 9 is capped";
}

// Rows are worked in bands with halo rows of their own. The neighbourhood features are symmetric
// under transposition, so a transposed image (whose rows were the columns) gives the transposed
// planes: a wrong halo breaks this at the band seams.
TEST(ImageFeatures, NeighbourhoodFeaturesDoNotDependOnTheRowBands)
{
    // The fixed seed makes runs repeatable. C++ leaves the order of the three draws within one
    // constructor call open, but both feature sets come from the same pixels, so the comparison
    // does not depend on it.
    std::mt19937 random(7);
    // The sides differ so that swapped width and height show up, and both lie within the proxy
    // limits, so neither orientation is resampled.
    cv::Mat pixels(70, 90, CV_8UC3);
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
    const RVSceneImageFeatures f = imageFeatures(imageOf(pixels));
    const RVSceneImageFeatures t = imageFeatures(imageOf(pixels.t()));
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            // The transposed image is 70 wide, so pixel (x, y) of the first is found at row x,
            // column y of the second: x × 70 + y.
            const std::size_t i = std::size_t(y * 90 + x), j = std::size_t(x * 70 + y);
            ASSERT_NEAR(f.gradientMagnitude[i], t.gradientMagnitude[j], 1e-5) << x << "," << y;
            ASSERT_NEAR(f.localTexture[i], t.localTexture[j], 1e-5) << x << "," << y;
            // Luma uses one pixel and must match exactly. The neighbourhood features get a
            // tolerance because transposing can change the order in which floats are added.
            ASSERT_EQ(f.luma[i], t.luma[j]);
        }
    }
}

TEST(ImageFeatures, TinyImagesAreStretchedToTheSmallestProxy)
{
    // 4 × 2 is below the minimum on both axes, so width is doubled and height is quadrupled.
    cv::Mat pixels(2, 4, CV_8UC3, cv::Scalar(255, 0, 0));
    pixels.colRange(2, 4).setTo(cv::Scalar(0, 0, 255));
    const RVSceneImageFeatures f = imageFeatures(imageOf(pixels));
    ASSERT_EQ(f.width, 8);
    ASSERT_EQ(f.height, 8);
    // Row 5 is read at its outermost columns, since resampling may mix red and blue near the
    // middle.
    EXPECT_EQ(f.chromaR[8 * 5 + 0], 1.0f) << "left half red";
    EXPECT_EQ(f.chromaB[8 * 5 + 7], 1.0f) << "right half blue";
}

TEST(ImageFeatures, LargeImagesAreDrawnDownToTheProxy)
{
    // The scale is 768 / 1600 = 0.48, and 1200 × 0.48 = 576. A solid colour must come through the
    // reduction unchanged, so the luma can still be checked.
    const RVSceneImageFeatures f = imageFeatures(solidImage(1600, 1200, {255, 0, 0}));
    EXPECT_EQ(f.width, 768);
    EXPECT_EQ(f.height, 576);
    EXPECT_EQ(f.luma.size(), std::size_t(768 * 576));
    EXPECT_NEAR(f.luma[1000], 0.2126f, 1e-6);
}

TEST(ImageFeatures, ANullImageCannotBeConverted)
{
    // The error case has to be read as well as the type, hence a try block in place of
    // EXPECT_THROW. FAIL records the failure and returns if nothing is thrown.
    try {
        imageFeatures(brisane::Image());
        FAIL() << "no error";
    } catch (const RVSceneAnalysisError& error) {
        EXPECT_EQ(error.errorCase(), RVSceneAnalysisError::Case::bufferConversionFailed);
    }
}

// Offsets are returned in layout order with repeats kept, so the tables below check the order of
// the placements as well as their positions.
std::vector<std::int64_t> xOffsets(const std::vector<CropPlacement>& layout)
{
    std::vector<std::int64_t> offsets;
    for (const CropPlacement& placement : layout)
        offsets.push_back(placement.rect.x);
    return offsets;
}

std::vector<std::int64_t> yOffsets(const std::vector<CropPlacement>& layout)
{
    std::vector<std::int64_t> offsets;
    for (const CropPlacement& placement : layout)
        offsets.push_back(placement.rect.y);
    return offsets;
}

// The ratio of long to short side picks the layout. Below 1.65 it is a 3 × 3 grid of squares half
// the long side; from 1.65 on it is nine squares as large as the short side, set along the long
// one.
TEST(CropLayout, GridsAndStrips)
{
    const struct {
        const char* name;
        std::int64_t width, height;
        // Rows come before columns here, while the names give the count across first: the 9 × 1
        // strip has 1 row and 9 columns.
        std::int64_t rows, columns, side;
        std::vector<std::int64_t> x, y;  // in placement order
    } cases[] = {
        {"768 × 512: a 3 × 3 grid", 768, 512, 3, 3, 384,
         {0, 192, 384, 0, 192, 384, 0, 192, 384}, {0, 0, 0, 64, 64, 64, 128, 128, 128}},
        {"768 × 400: a 9 × 1 strip", 768, 400, 1, 9, 400,
         {0, 46, 92, 138, 184, 230, 276, 322, 368}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"400 × 768: a 1 × 9 strip down the image", 400, 768, 9, 1, 400,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 46, 92, 138, 184, 230, 276, 322, 368}},
        {"ratio just below 1.65: grid", 660, 401, 3, 3, 330,
         {0, 165, 330, 0, 165, 330, 0, 165, 330}, {0, 0, 0, 36, 36, 36, 71, 71, 71}},
        {"ratio 1.65: strip", 660, 400, 1, 9, 400,
         {0, 33, 65, 98, 130, 163, 195, 228, 260}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a square", 8, 8, 3, 3, 4, {0, 2, 4, 0, 2, 4, 0, 2, 4}, {0, 0, 0, 2, 2, 2, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        const std::vector<CropPlacement> layout = cropLayout(c.width, c.height);
        ASSERT_EQ(layout.size(), 9u) << c.name;
        for (std::size_t k = 0; k < layout.size(); ++k) {
            // Placements run row by row. In a grid k = 5 is row 1, column 2; in the strip down the
            // image, which has one column, it is row 5, column 0.
            EXPECT_EQ(layout[k].row, std::int64_t(k) / c.columns) << c.name;
            EXPECT_EQ(layout[k].column, std::int64_t(k) % c.columns) << c.name;
            EXPECT_EQ(layout[k].rect.width, c.side) << c.name;
            EXPECT_EQ(layout[k].rect.height, c.side) << c.name;
        }
        EXPECT_EQ(xOffsets(layout), c.x) << c.name;
        EXPECT_EQ(yOffsets(layout), c.y) << c.name;
    }
    // A zero or negative side gives no placements at all.
    EXPECT_TRUE(cropLayout(0, 500).empty());
    EXPECT_TRUE(cropLayout(500, -1).empty());
}

// Offset k is k × (total − side) / (count − 1), rounded. A count of 1 or less gives a single
// centred offset, and a crop wider than the axis starts at 0 instead of a negative position.
TEST(CropLayout, Offsets)
{
    const struct {
        std::int64_t total, side, count;
        std::vector<std::int64_t> offsets;
    } cases[] = {
        {768, 384, 3, {0, 192, 384}},
        {10, 4, 1, {3}},        // centred
        {11, 4, 1, {3}},        // integer division
        {4, 10, 1, {0}},        // a crop wider than the axis
        {4, 10, 3, {0, 0, 0}},
        {9, 4, 4, {0, 2, 3, 5}},  // 5/3 = 1.67 → 2, 10/3 = 3.33 → 3
        {7, 4, 3, {0, 2, 3}},   // 1.5 rounds away from zero
        {5, 5, 0, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cropOffsets(c.total, c.side, c.count), c.offsets) << c.total << " " << c.side << " " << c.count;
}

TEST(CropLayout, CoverageMeasures)
{
    EXPECT_TRUE(layoutCoversImage(768, 512));
    EXPECT_TRUE(layoutCoversImage(768, 400));
    EXPECT_TRUE(layoutCoversImage(8, 8));
    EXPECT_FALSE(layoutCoversImage(0, 8));
    // The fraction of sample points that lie in at least two distinct crops. Here it comes to
    // 0.875.
    const double grid = consensusCoverageFraction(768, 512);
    EXPECT_LT(grid, 1.0) << "the corners are covered by one crop only";
    EXPECT_GT(grid, 0.5);
    // 768 × 512 sampled at 256 × 256: a sample is single-covered exactly in the four corner
    // regions, columns below 192 or from 576 and rows below 64 or from 448: 64 × 32 samples a corner.
    EXPECT_DOUBLE_EQ(grid, 1.0 - 4.0 * (64.0 * 32.0) / (256.0 * 256.0));
    EXPECT_EQ(consensusCoverageFraction(0, 10), 0.0);
    // For a square the corners are 192 × 192 pixels, or 64 × 64 samples, which leaves 0.75. The
    // division is by a power of two, so the exact comparison holds.
    EXPECT_EQ(consensusCoverageFraction(768, 768), 1.0 - 4.0 * (64.0 * 64.0) / (256.0 * 256.0));
}

TEST(CropLayout, EqualRectanglesCountOnceForConsensus)
{
    // A 1 × 1 source: nine crops, all the one pixel. They cover the image, but no sample lies in
    // two distinct rectangles.
    const auto layout = cropLayout(1, 1);
    ASSERT_EQ(layout.size(), 9u);
    for (const CropPlacement& placement : layout)
        EXPECT_EQ(placement.rect, (PixelRect{0, 0, 1, 1}));
    EXPECT_TRUE(layoutCoversImage(1, 1));
    EXPECT_EQ(consensusCoverageFraction(1, 1), 0.0);
}

// The result has one record for each place of the layout, in layout order, whatever the order or
// number of predictions passed in.
TEST(CropLayout, AlignmentTakesTheFirstPredictionOfEachPlace)
{
    ClassGrid grid{{1, 2, 3, 4}, 2, 2};
    const std::vector<CropPrediction> predictions = {
        {2, 2, {9, 9, 9, 9}, grid, CropPrediction::Status::available},
        {0, 1, {1, 1, 1, 1}, std::nullopt, CropPrediction::Status::inferenceFailed},
        {2, 2, {0, 0, 1, 1}, std::nullopt, CropPrediction::Status::cropCreationFailed},
        {7, 7, {0, 0, 1, 1}, grid, CropPrediction::Status::available},  // no such place
    };
    const std::vector<CropPrediction> aligned = alignCropPredictions(predictions, 768, 512);
    const std::vector<CropPlacement> layout = cropLayout(768, 512);
    ASSERT_EQ(aligned.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        const CropPrediction& p = aligned[k];
        EXPECT_EQ(p.row, layout[k].row);
        EXPECT_EQ(p.column, layout[k].column);
        // Index 1 is row 0, column 1. Its rectangle {1, 1, 1, 1} differs from the layout's {192,
        // 0, 384, 384}, which shows that a supplied record is not rewritten.
        if (k == 1) {
            EXPECT_EQ(p, predictions[1]) << "kept unchanged, rectangle included";
        } else if (k == 8) {
            EXPECT_EQ(p, predictions[0]) << "the first of two at the same place";
        } else {
            // Places without a prediction are filled from the layout, with no class grid and the
            // status notAttempted. The prediction for row 7, column 7 leaves no trace.
            EXPECT_EQ(p, (CropPrediction{layout[k].row, layout[k].column, layout[k].rect, std::nullopt,
                                         CropPrediction::Status::notAttempted}));
        }
    }
}

TEST(CropLayout, PlaceholdersCarryTheStatus)
{
    // 400 × 768 yields the strip with nine rows, so the records must take their places from the
    // layout and not assume a grid.
    const auto placeholders = placeholderCropPredictions(400, 768, CropPrediction::Status::modelUnavailable);
    const auto layout = cropLayout(400, 768);
    ASSERT_EQ(placeholders.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_EQ(placeholders[k], (CropPrediction{layout[k].row, layout[k].column, layout[k].rect, std::nullopt,
                                                   CropPrediction::Status::modelUnavailable}));
    EXPECT_TRUE(placeholderCropPredictions(0, 0, CropPrediction::Status::notAttempted).empty());
}

}  // namespace
}  // namespace quessel
