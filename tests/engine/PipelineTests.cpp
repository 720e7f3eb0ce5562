#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/filters/ColorControls.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/Compositing.h"
#include "Brisane/engine/filters/ExposureAdjust.h"
#include "Brisane/engine/filters/GammaAdjust.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/filters/LanczosScale.h"
#include "Brisane/engine/filters/MorphologyMinimum.h"
#include "Brisane/engine/filters/Orientation.h"
#include "Brisane/engine/filters/UnsharpMask.h"
#include "Brisane/engine/pipeline/BitmapOutput.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {
namespace {

using test::imageOf;
using test::pixelAt;
using test::sameBits;

// A chain with every kind of stage: fused point runs, a shared branch (the DAG), blurs with
// halos, morphology, resampling and a transform.
RenderImage mixedChain(const RenderImage& source)
{
    RenderImage image = exposureAdjust(source, 0.5);
    image = gammaAdjust(image, 0.8);
    ColorMatrix m;
    m.red = {0.9f, 0.1f, 0, 0};
    m.bias = {0.01f, 0, -0.02f, 0};
    image = colorMatrix(image, m);
    RenderImage blurred = gaussianBlurClampedToExtent(image, 2.5);
    RenderImage eroded = morphologyMinimum(image.clampedToExtent(), 2.2).cropped(image.extent());
    RenderImage wide = gaussianBlurClampedToExtent(image, 11);  // the coarse-grid blur
    image = blendWithMask(blurred, eroded, colorInvert(wide));
    image = unsharpMask(image, 1.5, 0.6);
    image = lanczosScale(image.clampedToExtent(), 0.6).cropped(PixelRect{0, 0, 40, 31});
    image = transformed(image, AffineTransform::rotation(0.1).concatenating(AffineTransform::translation(3, -2)));
    image = colorControls(image, {1.2, 0.01, 1.1});
    return image;
}

TEST(RenderPipeline, resultsDoNotDependOnThreadsBandsOrRegion)
{
    RenderImage image = mixedChain(test::patternImage(67, 53));
    PixelRect whole = image.extent();
    PixelBuffer reference = render(image, whole, {1, 1});
    struct Row {
        const char* name;
        RenderSettings settings;
    };
    const Row rows[] = {
        {"one thread, bands of 7", {1, 7}},
        {"many threads, one-row bands", {8, 1}},
        {"many threads, default bands", {8, 0}},
        {"default threads, whole image in one band", {0, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(sameBits(render(image, whole, row.settings), reference));
    }
    // A part asked for alone equals the same part of the whole render.
    PixelRect part{whole.x + 9, whole.y + 5, 17, 11};
    PixelBuffer alone = render(image, part, {3, 2});
    for (int y = part.y; y < part.maxY(); ++y)
        ASSERT_EQ(std::memcmp(alone.row(y), reference.pixel(part.x, y), sizeof(float) * 4 * std::size_t(part.width)), 0);
}

TEST(RenderPipeline, bitmapsWrittenBandByBandEqualBitmapsOfTheWholeRender)
{
    RenderImage image = mixedChain(test::patternImage(67, 53));
    const PixelRect whole = image.extent();
    const PixelRect part{whole.x + 5, whole.y + 3, 23, 19};
    struct Row {
        const char* name;
        PixelRect region;
        PixelDepth depth;
        RenderSettings settings;
    };
    const Row rows[] = {
        {"8-bit, one-row bands", whole, PixelDepth::uint8, {8, 1}},
        {"16-bit, default bands", whole, PixelDepth::uint16, {0, 0}},
        {"float, bands of 7, one thread", whole, PixelDepth::float32, {1, 7}},
        {"16-bit part, bands of 4", part, PixelDepth::uint16, {3, 4}},
        {"8-bit, region reaching outside the extent", whole.outset(3, 2), PixelDepth::uint8, {2, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image expected = bitmapFromBuffer(render(image, row.region, {1, 1}), row.depth, ColorSpace::sRGB());
        const Image banded = renderedBitmap(image, row.region, row.depth, ColorSpace::sRGB(), row.settings);
        ASSERT_FALSE(banded.isNull());
        const cv::Mat& a = imagePixels(expected);
        const cv::Mat& b = imagePixels(banded);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.type(), b.type());
        for (int r = 0; r < a.rows; ++r)
            ASSERT_EQ(std::memcmp(a.ptr(r), b.ptr(r), a.elemSize() * std::size_t(a.cols)), 0) << "row " << r;
    }
    EXPECT_TRUE(renderedBitmap(image, PixelRect{}, PixelDepth::uint8, ColorSpace::sRGB(), {}).isNull());
    // A null image is transparent black.
    const Image empty = renderedBitmap(RenderImage(), PixelRect{0, 0, 3, 2}, PixelDepth::uint16, ColorSpace::sRGB(), {});
    EXPECT_EQ(cv::countNonZero(imagePixels(empty).reshape(1)), 0);
}

// Opaque values every 512th float from below the first code to above white, three to a pixel:
// every code of the 8-bit sRGB curve and its neighbourhood, the toe and its edge included.
RenderImage opaqueValueSweep()
{
    std::vector<Rgba> pixels;
    std::vector<float> values;
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-5f); bits <= std::bit_cast<std::uint32_t>(1.01f); bits += 512)
        values.push_back(std::bit_cast<float>(bits));
    for (float edge : {0.0031308f, 0.04045f / 12.92f, 1.0f}) {  // the toe's ends and white, a few floats each way
        float up = edge, down = edge;
        for (int step = 0; step < 4; ++step, up = std::nextafter(up, 2.0f), down = std::nextafter(down, 0.0f))
            values.insert(values.end(), {up, down});
    }
    values.resize(values.size() / 3 * 3 + 3, 0.5f);
    for (std::size_t i = 0; i + 2 < values.size(); i += 3)
        pixels.push_back({values[i], values[i + 1], values[i + 2], 1});
    const int width = 256;
    pixels.resize((pixels.size() + width - 1) / width * width, Rgba{0.25f, 0.5f, 0.75f, 1});
    return imageOf(width, int(pixels.size()) / width, pixels);
}

// Values the curve takes no table for, and pixels that are not opaque.
RenderImage specialsAndCoverage()
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    std::vector<Rgba> pixels = {
        {0, -0.0f, denormal, 1}, {nan, -nan, inf, 1},     {-inf, 300, 1e30f, 1},     {-0.2f, -1e-6f, 2.5f, 1},
        {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.4f, 0.4f, 0},   {0.2f, 0.3f, 0.1f, -0.5f}, {0.05f, 0.6f, 0.9f, 0.999f},
        {0.6f, 0.6f, 0.6f, nan}, {0.5f, 0.7f, 0.9f, 2},    {1.5f, 0.001f, nan, 0.25f}, {0.3f, 0.3f, 0.3f, 1.0000001f},
    };
    return imageOf(4, 3, pixels);
}

// The 8-bit sRGB bitmap takes the codes of opaque pixels from a table of thresholds instead of
// the float curve: it must equal the colour match into sRGB written as 8 bits, bit for bit.
TEST(RenderPipeline, eightBitSrgbBitmapsEqualTheColourMatchWrittenAsEightBits)
{
    struct Row {
        const char* name;
        RenderImage image;
        PixelRect region;
    };
    const RenderImage sweep = opaqueValueSweep();
    const RenderImage specials = specialsAndCoverage();
    const RenderImage chain = mixedChain(test::patternImage(67, 53));
    const Row rows[] = {
        {"opaque values across every code", sweep, sweep.extent()},
        {"non-finite, negative and out-of-range values, partly covered pixels", specials, specials.extent()},
        {"a chain, the region reaching outside its extent", chain, chain.extent().outset(3, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image expected = renderedBitmap(colorMatchedFromWorkingSpace(row.image, NamedColorSpace::sRGB), row.region,
                                              PixelDepth::uint8, ColorSpace::sRGB(), {});
        const Image made = RenderContext().createBitmap(row.image, row.region, PixelDepth::uint8, ColorSpace::sRGB());
        ASSERT_FALSE(made.isNull());
        const cv::Mat& a = imagePixels(expected);
        const cv::Mat& b = imagePixels(made);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.type(), b.type());
        for (int r = 0; r < a.rows; ++r)
            for (int i = 0; i < 4 * a.cols; ++i)
                ASSERT_EQ(a.ptr(r)[i], b.ptr(r)[i]) << "row " << r << ", sample " << i;
    }
}

// A rendered bitmap may take a block that a freed bitmap of its size left: every row is written
// (transparent black outside the image included), so none of the old values shows.
TEST(RenderPipeline, bitmapsOverReusedBlocksEqualBitmapsOverFreshMemory)
{
    // Large enough for huge pages: the 16-bit bitmap is 2.4 MB.
    const RenderImage image = gammaAdjust(exposureAdjust(test::patternImage(640, 480), 0.5), 0.8);
    const struct {
        const char* name;
        PixelRect region;
        PixelDepth depth;
    } rows[] = {
        {"16-bit, the extent", image.extent(), PixelDepth::uint16},
        {"8-bit, reaching outside the extent", image.extent().outset(120, 90), PixelDepth::uint8},
        {"a null image", PixelRect{0, 0, 640, 480}, PixelDepth::uint16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage source = std::string(row.name) == "a null image" ? RenderImage() : image;
        const Image fresh = renderedBitmap(source, row.region, row.depth, ColorSpace::sRGB(), {});
        const cv::Mat expected = imagePixels(fresh).clone();
        brisane::setLargeMatRecycling({brisane::hugePageSize, std::size_t(64) << 20});
        {
            std::vector<cv::Mat> freed;
            for (int i = 0; i < 2; ++i)
                freed.push_back(brisane::allocateLargeMat(expected.rows, expected.cols, expected.type(), brisane::hugePageSize));
            for (cv::Mat& block : freed)
                block.setTo(cv::Scalar::all(0xA5));
        }
        const std::size_t kept = brisane::recycledLargeMatBytes();
        ASSERT_GT(kept, 0u);
        const Image overReused = renderedBitmap(source, row.region, row.depth, ColorSpace::sRGB(), {});
        EXPECT_LT(brisane::recycledLargeMatBytes(), kept) << "a kept block was taken";
        EXPECT_EQ(cv::norm(imagePixels(overReused), expected, cv::NORM_INF), 0);
        brisane::setLargeMatRecycling({});
    }
}

TEST(RenderPipeline, fusedPointStagesEqualStageByStageRenders)
{
    RenderImage source = test::patternImage(13, 9);
    RenderImage a = exposureAdjust(source, -0.7);
    RenderImage b = gammaAdjust(a, 1.3);
    RenderImage c = colorInvert(b);
    PixelBuffer fused = render(c, source.extent());
    // The same chain with every stage materialised in between.
    auto materialise = [&](const RenderImage& image) {
        return imageFromBuffer(std::make_shared<PixelBuffer>(render(image, source.extent())));
    };
    RenderImage stepwise = colorInvert(materialise(gammaAdjust(materialise(exposureAdjust(materialise(source), -0.7)), 1.3)));
    EXPECT_TRUE(sameBits(fused, render(stepwise, source.extent())));
}

TEST(RenderPipeline, aSharedBranchIsNotOverwrittenByAnInPlaceStage)
{
    RenderImage source = imageOf(2, 1, {{0.25f, 0.5f, 1, 1}, {1, 1, 1, 1}});
    RenderImage doubled = exposureAdjust(source, 1);  // read by two consumers
    RenderImage sum = additionCompositing(colorInvert(doubled), doubled);
    // invert(2c) + 2c = 1 per colour channel; alpha 1 + 1.
    test::expectRgbaNear(test::renderOne(sum), {1, 1, 1, 2}, 1e-6f);
}

TEST(RenderPipeline, aBlendThroughAMaskComputesItsInputOnlyWhereTheMaskIsAboveZero)
{
    const RenderImage source = test::patternImage(40, 30);
    const RenderImage shared = gammaAdjust(source, 1.4);  // the background, and the input's source
    std::atomic<int> computed{0};
    std::atomic<int>* counter = &computed;
    const RenderImage input = mapPixels(exposureAdjust(shared, 1), [counter](Rgba p) {
        counter->fetch_add(1, std::memory_order_relaxed);
        return p;
    });
    // White on x 10…19, y 5…11, half grey on its right column, black elsewhere.
    const RenderImage mask = generatePixels(source.extent(), [](double x, double y) {
        const bool inside = x > 10 && x < 20 && y > 5 && y < 12;
        const float v = !inside ? 0.0f : x > 19 ? 0.5f : 1.0f;
        return Rgba{v, v, v, 1};
    });
    const RenderImage blended = blendWithMask(input, shared, mask);

    const PixelBuffer reference = render(blended, source.extent(), {1, 7});
    EXPECT_EQ(computed.load(), 10 * 7);  // bands of 7 rows: the masked rectangle's pixels, once each
    for (const RenderSettings settings : {RenderSettings{8, 1}, RenderSettings{3, 4}, RenderSettings{1, 100}})
        EXPECT_TRUE(sameBits(render(blended, source.extent(), settings), reference));

    const PixelBuffer background = render(shared, source.extent());
    const PixelBuffer adjusted = render(input, source.extent());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const Rgba out = pixelAt(reference, x, y);
            if (x >= 10 && x < 19 && y >= 5 && y < 12)
                test::expectRgbaNear(out, pixelAt(adjusted, x, y), 1e-6f);
            else if (x == 19 && y >= 5 && y < 12)
                EXPECT_TRUE(out.g > pixelAt(background, x, y).g && out.g < pixelAt(adjusted, x, y).g);
            else
                ASSERT_EQ(out, pixelAt(background, x, y));
        }
}

// A blend whose input is its background through point stages computes the input at the pixels
// the mask lets through alone, gathered: its pixels are those of the blend of the same input held
// in memory (read over the bounding box of those pixels), to the bit, for masks that let through
// scattered pixels, most of them, none, or carry weights outside 0…1 and NaN.
TEST(RenderPipeline, aBlendOfItsBackgroundThroughPointStagesGivesTheBitsOfTheBlendOfThosePixels)
{
    const RenderImage source = test::patternImage(97, 45);
    const RenderImage background = gammaAdjust(source, 1.4);  // computed in scratch, blended in place
    const RenderImage input = colorControls(exposureAdjust(background, 0.7), ColorControls{1.3, 0.02, 1.1});
    const RenderImage held = imageFromBuffer(std::make_shared<PixelBuffer>(render(input, source.extent())));
    struct Row {
        const char* name;
        std::function<float(int x, int y)> weight;
    };
    const Row rows[] = {
        {"scattered", [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 0.6f : 0.0f; }},
        {"a gradient over most", [](int x, int) { return std::max(0.0f, float(x - 10) / 80.0f); }},
        {"nothing", [](int, int) { return 0.0f; }},
        {"weights outside 0…1 and NaN",
         [](int x, int y) {
             const float values[] = {-0.5f, 1.7f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.0f};
             return values[(x + 2 * y) % 5];
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto weight = row.weight;
        const RenderImage mask = generatePixels(source.extent(), [weight](double x, double y) {
            const float v = weight(int(x), int(y));
            return Rgba{v, v, v, 1};
        });
        const PixelBuffer reference = render(blendWithMask(held, background, mask), source.extent());
        for (const RenderSettings settings : {RenderSettings{}, RenderSettings{1, 3}, RenderSettings{4, 1}})
            EXPECT_TRUE(sameBits(render(blendWithMask(input, background, mask), source.extent(), settings), reference));
    }
}

TEST(RenderPipeline, outsideTheExtentIsTransparentAndCropsKeepTheirPixels)
{
    RenderImage source = imageOf(2, 2, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}});
    RenderImage shifted = colorInvert(source);  // white − colour inside, transparent outside
    PixelBuffer out = render(shifted, PixelRect{-1, -1, 4, 4});
    test::expectRgbaNear(pixelAt(out, -1, -1), {0, 0, 0, 0}, 0);
    test::expectRgbaNear(pixelAt(out, 2, 1), {0, 0, 0, 0}, 0);
    test::expectRgbaNear(pixelAt(out, 0, 0), {0, 1, 1, 1}, 0);
    RenderImage cropped = source.cropped(PixelRect{1, 0, 5, 1});
    EXPECT_EQ(cropped.extent(), (PixelRect{1, 0, 1, 1}));
    PixelBuffer c = render(cropped, PixelRect{0, 0, 2, 2});
    test::expectRgbaNear(pixelAt(c, 1, 0), {0, 1, 0, 1}, 0);
    test::expectRgbaNear(pixelAt(c, 0, 0), {0, 0, 0, 0}, 0);
    test::expectRgbaNear(pixelAt(c, 1, 1), {0, 0, 0, 0}, 0);
}

TEST(RenderPipeline, clampToExtentRepeatsTheEdgePixels)
{
    RenderImage source = imageOf(2, 1, {{0.1f, 0.2f, 0.3f, 1}, {0.7f, 0.8f, 0.9f, 1}}, 5, 5);
    RenderImage clamped = source.clampedToExtent();
    EXPECT_TRUE(clamped.extent().isInfinite());
    PixelBuffer out = render(clamped, PixelRect{3, 3, 6, 5});
    test::expectRgbaNear(pixelAt(out, 3, 3), {0.1f, 0.2f, 0.3f, 1}, 0);
    test::expectRgbaNear(pixelAt(out, 8, 7), {0.7f, 0.8f, 0.9f, 1}, 0);
    test::expectRgbaNear(pixelAt(out, 5, 7), {0.1f, 0.2f, 0.3f, 1}, 0);
}

// A clamp over a run of point stages: computed in place inside the clamp's buffer when the
// region holds the part needed, copied otherwise; either way each pixel is the nearest pixel
// of the run's own render, with any threads and bands.
TEST(RenderPipeline, clampToExtentOverPointStagesEqualsTheNearestRenderedPixel)
{
    const RenderImage chain = gammaAdjust(exposureAdjust(test::patternImage(13, 9), 0.4), 0.8);
    const PixelRect e = chain.extent();
    const PixelBuffer reference = render(chain, e);
    struct Row {
        const char* name;
        PixelRect region;
        RenderSettings settings;
    };
    const Row rows[] = {
        {"around the whole extent", e.outset(4, 3), {3, 2}},
        {"around it, one thread, one band", e.outset(2, 5), {1, 1000}},
        {"inside the extent", PixelRect{e.x + 2, e.y + 1, 7, 5}, {2, 1}},
        {"reaching out on the left only", PixelRect{e.x - 3, e.y + 2, 8, 4}, {0, 0}},
        {"wholly outside, beyond a corner", PixelRect{e.maxX() + 2, e.maxY() + 1, 3, 2}, {2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PixelBuffer out = render(chain.clampedToExtent().cropped(row.region), row.region, row.settings);
        for (int y = row.region.y; y < row.region.maxY(); ++y)
            for (int x = row.region.x; x < row.region.maxX(); ++x) {
                const float* expected =
                    reference.pixel(std::clamp(x, e.x, e.maxX() - 1), std::clamp(y, e.y, e.maxY() - 1));
                ASSERT_EQ(std::memcmp(out.pixel(x, y), expected, 4 * sizeof(float)), 0) << x << ", " << y;
            }
    }
    // Through a blur, as the chain uses it: one thread and many agree.
    const RenderImage blurred = gaussianBlurClampedToExtent(chain, 1.5);
    EXPECT_TRUE(sameBits(render(blurred, e, {1, 1}), render(blurred, e, {4, 3})));
}

TEST(RenderPipeline, bitmapsComeInAndGoOutTopRowFirst)
{
    // A 2 × 2 bitmap, top row red and green, bottom row blue and a half-transparent white.
    cv::Mat pixels(2, 2, CV_8UC4);
    pixels.at<cv::Vec4b>(0, 0) = {255, 0, 0, 255};
    pixels.at<cv::Vec4b>(0, 1) = {0, 255, 0, 255};
    pixels.at<cv::Vec4b>(1, 0) = {0, 0, 255, 255};
    pixels.at<cv::Vec4b>(1, 1) = {255, 255, 255, 51};
    Image bitmap = makeImage(pixels, ColorSpace::sRGB(), AlphaMode::straight);
    RenderImage image = imageFromBitmap(bitmap);
    EXPECT_EQ(image.extent(), (PixelRect{0, 0, 2, 2}));
    PixelBuffer out = render(image, image.extent());
    test::expectRgbaNear(pixelAt(out, 0, 1), {1, 0, 0, 1}, 0);  // top left is y = 1
    test::expectRgbaNear(pixelAt(out, 0, 0), {0, 0, 1, 1}, 0);
    test::expectRgbaNear(pixelAt(out, 1, 0), {0.2f, 0.2f, 0.2f, 0.2f}, 1e-6f);  // premultiplied

    Image back = bitmapFromBuffer(out, PixelDepth::uint8, ColorSpace::sRGB());
    const cv::Mat& mat = imagePixels(back);
    EXPECT_EQ(mat.at<cv::Vec4b>(0, 0), (cv::Vec4b{255, 0, 0, 255}));
    EXPECT_EQ(mat.at<cv::Vec4b>(1, 1), (cv::Vec4b{51, 51, 51, 51}));
    EXPECT_EQ(back.alphaMode(), AlphaMode::premultiplied);
}

TEST(RenderPipeline, integerOutputSanitisesNonFiniteAndOutOfRangeValues)
{
    RenderImage image = imageOf(4, 1, {{NAN, 2, -1, 1}, {INFINITY, -INFINITY, 0.5f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
    PixelBuffer out = render(image, image.extent());
    Image bitmap = bitmapFromBuffer(out, PixelDepth::uint16, ColorSpace::sRGB());
    const cv::Mat& mat = imagePixels(bitmap);
    EXPECT_EQ(mat.at<cv::Vec4w>(0, 0), (cv::Vec4w{0, 65535, 0, 65535}));
    EXPECT_EQ(mat.at<cv::Vec4w>(0, 1), (cv::Vec4w{65535, 0, 32768, 65535}));
}

// Every sample rounds as lround of the clamped, scaled value, at the halfway points and just
// beside them, in every lane and at both ends of a row of odd length.
TEST(RenderPipeline, integerOutputRoundsEverySampleToNearestWithHalvesUp)
{
    for (const PixelDepth depth : {PixelDepth::uint8, PixelDepth::uint16}) {
        SCOPED_TRACE(depth == PixelDepth::uint8 ? "8-bit" : "16-bit");
        const float maximum = depth == PixelDepth::uint8 ? 255.0f : 65535.0f;
        std::vector<float> values;
        for (float k : {0.0f, 1.0f, 2.0f, 127.0f, 128.0f, 254.0f, 32767.0f, 65534.0f}) {
            const float half = (k + 0.5f) / maximum;
            values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f), k / maximum});
        }
        values.insert(values.end(), {1.0f, 0.49999997f, 1.0000001f, -0.0f, 1e-30f});
        while (values.size() % 4 != 0)
            values.push_back(0.25f);
        const int width = int(values.size() / 4);
        PixelBuffer pixels(PixelRect{0, 0, width, 1});
        std::copy(values.begin(), values.end(), pixels.row(0));
        const Image bitmap = bitmapFromBuffer(pixels, depth, ColorSpace::sRGB());
        const cv::Mat& mat = imagePixels(bitmap);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const long expected = std::lround(double(std::clamp(values[i], 0.0f, 1.0f) * maximum));
            const long actual = depth == PixelDepth::uint8 ? long(mat.ptr<std::uint8_t>(0)[i]) : long(mat.ptr<std::uint16_t>(0)[i]);
            EXPECT_EQ(actual, expected) << "sample " << i << " = " << values[i];
        }
    }
}

TEST(RenderPipeline, aCancelledRenderThrowsAndReturnsNothing)
{
    std::atomic<bool> cancelled{true};
    RenderImage image = gaussianBlur(test::patternImage(20, 20), 2);
    EXPECT_THROW(render(image, image.extent(), {2, 1, &cancelled}), CancellationError);
}

TEST(RenderPipeline, pixelMemoryIsReturnedAfterARender)
{
    std::int64_t before = PixelBuffer::bytesInUse();
    {
        RenderImage image = gaussianBlurClampedToExtent(test::patternImage(30, 30), 3);
        PixelBuffer out = render(image, image.extent());
        EXPECT_GE(PixelBuffer::bytesInUse(), before + 30 * 30 * 16);
    }
    // The pattern's own buffer went with the image.
    EXPECT_EQ(PixelBuffer::bytesInUse(), before);
}

// Freed pixel memory waits for the next buffer of its size (a fresh block faults on every page
// it touches first); a buffer asked to be zeroed is zeroed even when its memory is reused.
TEST(RenderPipeline, freedPixelMemoryServesTheNextBufferOfItsSize)
{
    const PixelRect region{0, 0, 300, 250};  // 1.2 MB of float RGBA
    const float* first;
    {
        PixelBuffer buffer(region, PixelBuffer::Uninitialised{});
        first = buffer.pixel(0, 0);
        buffer.band().fill(0.7f);
    }
    EXPECT_GE(PixelMemory::pooledBytes(), 300 * 250 * 16);
    {
        PixelBuffer again(region);
        EXPECT_EQ(again.pixel(0, 0), first);
        EXPECT_EQ(again.pixel(123, 45)[2], 0.0f);
    }
    // A block more than half as large again as asked is left for a better fit.
    PixelBuffer smaller(PixelRect{0, 0, 150, 250});
    EXPECT_NE(smaller.pixel(0, 0), first);
}

// A preview proxy's buffer is kept for the next render; an export's output at a 3000-pixel long
// edge goes back to the system at once, so that a batch holds no frame's output into the next.
TEST(RenderPipeline, freedPixelMemoryIsKeptBelowTheSizeOfAnExportsOutput)
{
    struct Case {
        const char* name;
        PixelRect region;
        bool kept;
    };
    const Case cases[] = {
        {"a preview proxy 2048 pixels long", {0, 0, 2048, 1365}, true},
        {"an export 3000 pixels long", {0, 0, 3000, 2000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = PixelMemory::pooledBytes();
        { PixelBuffer buffer(c.region, PixelBuffer::Uninitialised{}); }
        if (c.kept)
            EXPECT_GE(PixelMemory::pooledBytes(), c.region.area() * 16);
        else
            EXPECT_EQ(PixelMemory::pooledBytes(), before);
    }
}

TEST(RenderPipeline, nullImagesAndEmptyRegions)
{
    EXPECT_TRUE(render(RenderImage(), PixelRect{0, 0, 2, 2}).region() == (PixelRect{0, 0, 2, 2}));
    EXPECT_TRUE(render(test::patternImage(3, 3), PixelRect{}).isEmpty());
    EXPECT_THROW(render(test::patternImage(3, 3), PixelRect::infinite()), std::invalid_argument);
}

TEST(PixelRect, intersectionUnionAndInfinity)
{
    PixelRect a{0, 0, 10, 10}, b{5, 5, 10, 10};
    EXPECT_EQ(a.intersection(b), (PixelRect{5, 5, 5, 5}));
    EXPECT_EQ(a.unionWith(b), (PixelRect{0, 0, 15, 15}));
    EXPECT_TRUE(a.intersection(PixelRect{20, 20, 1, 1}).isEmpty());
    EXPECT_EQ(PixelRect::infinite().intersection(a), a);
    EXPECT_TRUE(PixelRect::infinite().outset(5, 5).isInfinite());
    EXPECT_EQ(a.outset(2, 1), (PixelRect{-2, -1, 14, 12}));
    EXPECT_EQ(PixelRect::covering(Rect{0.5, -0.5, 1, 1}), (PixelRect{0, -1, 2, 2}));
    EXPECT_TRUE(PixelRect::covering(Rect::null()).isEmpty());
}

}  // namespace
}  // namespace brisane
