#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/EdgePreserveUpsample.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/filters/LanczosScale.h"
#include "Brisane/engine/filters/MorphologyMinimum.h"
#include "Brisane/engine/filters/Orientation.h"
#include "Brisane/engine/filters/UnsharpMask.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/io/CancellationError.h"

namespace brisane {
namespace {

using test::imageOf;
using test::pixelAt;

RenderImage filled(int width, int height, Rgba color)
{
    return imageOf(width, height, std::vector<Rgba>(std::size_t(width * height), color));
}

// A grey image from values listed top row first.
RenderImage greyTopDown(int width, int height, const std::vector<float>& topDown)
{
    std::vector<Rgba> bottomUp;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = topDown[std::size_t((height - 1 - y) * width + x)];
            bottomUp.push_back({v, v, v, 1});
        }
    return imageOf(width, height, bottomUp);
}

// The red channel, top row first.
std::vector<float> redTopDown(const RenderImage& image)
{
    PixelBuffer b = render(image, image.extent());
    std::vector<float> values;
    for (int y = b.region().maxY() - 1; y >= b.region().y; --y)
        for (int x = b.region().x; x < b.region().maxX(); ++x)
            values.push_back(b.pixel(x, y)[0]);
    return values;
}

TEST(GaussianBlurFilter, anImpulseSpreadsIntoTheSampledGaussian)
{
    std::vector<Rgba> pixels(81, Rgba{0, 0, 0, 0});
    pixels[40] = {1, 1, 1, 1};
    RenderImage blurred = gaussianBlur(imageOf(9, 9, pixels), 1.0);
    // h = 3: the result reaches three pixels beyond the extent.
    EXPECT_EQ(blurred.extent(), (PixelRect{-3, -3, 15, 15}));
    PixelBuffer out = render(blurred, blurred.extent());
    // Weights exp(−k²/2) / 2.50595: centre (1/S)², next (e^−½)/S².
    EXPECT_NEAR(pixelAt(out, 4, 4).r, 0.1592411f, 1e-6f);
    EXPECT_NEAR(pixelAt(out, 5, 4).a, 0.0965846f, 1e-6f);
    EXPECT_NEAR(pixelAt(out, 4, 1).g, pixelAt(out, 1, 4).g, 1e-9f);
    EXPECT_EQ(pixelAt(out, 4, 0).r, pixelAt(out, 4, 0).r);  // finite
    double sum = 0;
    for (int y = -3; y < 12; ++y)
        for (int x = -3; x < 12; ++x)
            sum += out.pixel(x, y)[0];
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

// The blocked, column-first kernel against a plain two-dimensional sum in double precision
// over a patterned image (widths that are and are not multiples of the four-pixel blocks).
TEST(GaussianBlurFilter, equalsATwoDimensionalSumOfTheSampledGaussian)
{
    for (const int width : {23, 24}) {
        SCOPED_TRACE(width);
        const int height = 17;
        const double radius = 1.7;
        const int h = int(std::ceil(3 * radius));
        std::vector<double> w;
        double total = 0;
        for (int k = -h; k <= h; ++k)
            total += w.emplace_back(std::exp(-double(k * k) / (2 * radius * radius)));
        RenderImage source = test::patternImage(width, height);
        PixelBuffer input = render(source, source.extent());
        PixelBuffer blurred = render(gaussianBlur(source, radius), source.extent());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int j = -h; j <= h; ++j)
                        for (int i = -h; i <= h; ++i) {
                            const int sx = x + i, sy = y + j;
                            if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                                sum += w[std::size_t(i + h)] * w[std::size_t(j + h)] * input.pixel(sx, sy)[c];
                        }
                    ASSERT_NEAR(blurred.pixel(x, y)[c], sum / (total * total), 2e-6) << x << ", " << y << ", " << c;
                }
    }
}

TEST(GaussianBlurFilter, clampedToTheExtentKeepsAConstantImageAndItsExtent)
{
    RenderImage source = filled(6, 5, {0.3f, 0.6f, 0.9f, 1});
    RenderImage blurred = gaussianBlurClampedToExtent(source, 2.7);
    EXPECT_EQ(blurred.extent(), source.extent());
    PixelBuffer out = render(blurred, source.extent());
    test::expectRgbaNear(pixelAt(out, 0, 0), {0.3f, 0.6f, 0.9f, 1}, 1e-5f);
    test::expectRgbaNear(pixelAt(out, 5, 4), {0.3f, 0.6f, 0.9f, 1}, 1e-5f);
    // Unclamped, the border darkens against the transparent outside.
    EXPECT_LT(render(gaussianBlur(source, 2.7), source.extent()).pixel(0, 0)[3], 0.9f);
    // Radii that reach no neighbour return the input.
    EXPECT_TRUE(gaussianBlur(source, 0).isSameImage(source));
    EXPECT_TRUE(gaussianBlur(source, NAN).isSameImage(source));
}

TEST(GaussianBlurFilter, largeRadiiOnACoarseGridKeepTheGaussiansMassSpreadAndShape)
{
    // An impulse: the mass stays 1 and the spread along each axis is the radius.
    const int size = 121;
    std::vector<Rgba> pixels(std::size_t(size * size), Rgba{0, 0, 0, 0});
    pixels[std::size_t(60 * size + 60)] = {1, 1, 1, 1};
    RenderImage impulse = imageOf(size, size, pixels);
    const double radius = 12;
    RenderImage blurred = gaussianBlur(impulse, radius);
    EXPECT_EQ(blurred.extent(), gaussianBlurDirect(impulse, radius).extent());
    PixelBuffer out = render(blurred, blurred.extent());
    double mass = 0, second = 0;
    for (int y = out.region().y; y < out.region().maxY(); ++y)
        for (int x = out.region().x; x < out.region().maxX(); ++x) {
            double v = out.pixel(x, y)[0];
            mass += v;
            second += v * (x - 60) * (x - 60);
        }
    EXPECT_NEAR(mass, 1.0, 1e-4);
    EXPECT_NEAR(std::sqrt(second / mass), radius, 0.3);
    // Against the sampled Gaussian on a textured image: the same picture within 1 % of its range.
    RenderImage pattern = test::patternImage(90, 70).clampedToExtent();
    PixelBuffer coarse = render(gaussianBlur(pattern, 14), {0, 0, 90, 70});
    PixelBuffer exact = render(gaussianBlurDirect(pattern, 14), {0, 0, 90, 70});
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(coarse.pixel(x, y)[c], exact.pixel(x, y)[c], 0.01f) << x << "," << y;
    // A constant image stays constant.
    PixelBuffer flat = render(gaussianBlurClampedToExtent(filled(40, 30, {0.3f, 0.6f, 0.9f, 1}), 25), {0, 0, 40, 30});
    test::expectRgbaNear(pixelAt(flat, 0, 0), {0.3f, 0.6f, 0.9f, 1}, 1e-5f);
    test::expectRgbaNear(pixelAt(flat, 39, 29), {0.3f, 0.6f, 0.9f, 1}, 1e-5f);
}

// The clamped blur on the coarse grid reads the clamp through instead of materialising it (the
// edge cells are summed with the edge pixels' multiplicities): the pixels stay those of the
// plain construction up to float rounding, over the whole extent and over a tile of it, at radii
// below, near and above the image's size, and a tile gives the bits of the whole.
TEST(GaussianBlurFilter, clampedToTheExtentOnTheCoarseGridEqualsThePlainConstruction)
{
    for (const double radius : {9.0, 25.0, 70.0}) {
        SCOPED_TRACE(radius);
        RenderImage source = test::patternImage(37, 29);
        PixelBuffer plain = render(gaussianBlur(source.clampedToExtent(), radius).cropped(source.extent()), source.extent());
        RenderImage clamped = gaussianBlurClampedToExtent(source, radius);
        EXPECT_EQ(clamped.extent(), source.extent());
        PixelBuffer whole = render(clamped, source.extent());
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(whole.pixel(x, y)[c], plain.pixel(x, y)[c], 1e-5f) << x << ", " << y << ", " << c;
        const PixelRect tile{5, 3, 11, 17};
        PixelBuffer part = render(clamped, tile);
        for (int y = tile.y; y < tile.maxY(); ++y)
            ASSERT_EQ(std::memcmp(part.row(y), whole.pixel(tile.x, y), sizeof(float) * 4 * std::size_t(tile.width)), 0);
    }
}

// A radius whose halo cannot be sized in pixel coordinates is refused (the input comes back)
// instead of overflowing; a radius as wide as the image stays cheap when clamped.
TEST(GaussianBlurFilter, refusesRadiiItCannotSize)
{
    RenderImage source = test::patternImage(12, 9);
    for (const double radius : {maximumBlurRadius * 2, 1e12, 1e300, double(INFINITY)}) {
        SCOPED_TRACE(radius);
        EXPECT_TRUE(gaussianBlur(source, radius).isSameImage(source));
        EXPECT_TRUE(gaussianBlurDirect(source, radius).isSameImage(source));
        EXPECT_TRUE(unsharpMask(source, radius, 1).isSameImage(source));
    }
    PixelBuffer wide = render(gaussianBlurClampedToExtent(source, maximumBlurRadius), source.extent());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_TRUE(std::isfinite(wide.pixel(x, y)[0]));
}

// The luma blur against the luma of the four-channel blur (exact in real numbers: both are
// linear), at radii of the direct kernel and of the coarse grid, one larger than the image.
TEST(LumaGaussianBlurFilter, equalsTheLumaOfTheFourChannelBlur)
{
    RenderImage source = test::patternImage(41, 27);
    for (const double radius : {0.6, 2.0, 2.5, 8.0, 9.5, 30.0, 120.0}) {
        SCOPED_TRACE(radius);
        RenderImage luma = lumaGaussianBlurClampedToExtent(source, radius);
        EXPECT_EQ(luma.extent(), source.extent());
        PixelBuffer plane = render(luma, source.extent());
        PixelBuffer four = render(gaussianBlurClampedToExtent(source, radius), source.extent());
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 41; ++x) {
                const float* p = four.pixel(x, y);
                const float expected = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
                const Rgba got = pixelAt(plane, x, y);
                ASSERT_NEAR(got.r, expected, 2e-6f) << x << ", " << y;
                ASSERT_EQ(got.r, got.g);
                ASSERT_EQ(got.r, got.b);
                ASSERT_EQ(got.a, 1.0f);
            }
    }
    // A radius that reaches no neighbour gives the plain luma.
    test::expectRgbaNear(test::renderOne(lumaGaussianBlurClampedToExtent(filled(2, 2, {1, 0, 0, 1}), 0)),
                         {0.2126f, 0.2126f, 0.2126f, 1}, 1e-7f);
}

TEST(LumaGaussianBlurFilter, pixelsDoNotDependOnThreadsBandsOrTiles)
{
    RenderImage source = test::patternImage(53, 38);
    for (const double radius : {2.0, 30.0}) {
        SCOPED_TRACE(radius);
        RenderImage luma = lumaGaussianBlurClampedToExtent(source, radius);
        PixelBuffer reference = render(luma, source.extent(), RenderSettings{1, 0, nullptr});
        EXPECT_TRUE(test::sameBits(render(luma, source.extent(), RenderSettings{8, 1, nullptr}), reference));
        EXPECT_TRUE(test::sameBits(render(luma, source.extent(), RenderSettings{3, 7, nullptr}), reference));
        const PixelRect tile{17, 9, 13, 21};
        PixelBuffer part = render(luma, tile);
        for (int y = tile.y; y < tile.maxY(); ++y)
            for (int x = tile.x; x < tile.maxX(); ++x)
                ASSERT_EQ(part.pixel(x, y)[0], reference.pixel(x, y)[0]) << x << ", " << y;
    }
}

TEST(UnsharpMaskFilter, overshootsAtAStepAndLeavesFlatAreas)
{
    // A vertical step: three dark columns, three bright ones.
    std::vector<float> values;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            values.push_back(x < 4 ? 0.0f : 1.0f);
    RenderImage sharpened = unsharpMask(greyTopDown(8, 5, values), 1.0, 1.0);
    std::vector<float> out = redTopDown(sharpened);
    // First bright column: blur = (1 + e^−½ + e^−2 + e^−4.5) / S = 0.699525; 1 + (1 − 0.699525).
    EXPECT_NEAR(out[4], 1.300475f, 1e-5f);
    EXPECT_NEAR(out[3], -0.300475f, 1e-5f);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);  // flat, edge repeated
    EXPECT_NEAR(out[7], 1.0f, 1e-6f);
    RenderImage source = filled(3, 3, {0.5f, 0.5f, 0.5f, 1});
    EXPECT_TRUE(unsharpMask(source, 2, 0).isSameImage(source));
}

TEST(MorphologyMinimumFilter, erodesWithADisc)
{
    std::vector<float> values(49, 1.0f);
    values[24] = 0;  // the centre of a 7 × 7 field
    RenderImage eroded = morphologyMinimum(greyTopDown(7, 7, values).clampedToExtent(), 2.0).cropped({0, 0, 7, 7});
    std::vector<float> out = redTopDown(eroded);
    auto at = [&](int dx, int dy) { return out[std::size_t((3 + dy) * 7 + 3 + dx)]; };
    EXPECT_EQ(at(0, 0), 0.0f);
    EXPECT_EQ(at(2, 0), 0.0f);   // distance 2
    EXPECT_EQ(at(1, 1), 0.0f);   // distance √2
    EXPECT_EQ(at(2, 1), 1.0f);   // distance √5 > 2
    EXPECT_EQ(at(0, -2), 0.0f);
    EXPECT_EQ(at(3, 0), 1.0f);
    RenderImage source = filled(2, 2, {1, 1, 1, 1});
    EXPECT_TRUE(morphologyMinimum(source, 0.5).isSameImage(source));
}

TEST(LanczosScaleFilter, keepsConstantsAndAveragesInsteadOfAliasing)
{
    RenderImage grey = filled(10, 8, {0.4f, 0.4f, 0.4f, 1});
    RenderImage half = lanczosScale(grey.clampedToExtent(), 0.5).cropped({0, 0, 5, 4});
    PixelBuffer h = render(half, {0, 0, 5, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_NEAR(h.pixel(x, y)[0], 0.4f, 1e-5f);
    EXPECT_EQ(lanczosScale(grey, 0.5).extent(), (PixelRect{0, 0, 5, 4}));
    EXPECT_EQ(lanczosScale(grey, 0.25).extent(), (PixelRect{0, 0, 3, 2}));
    EXPECT_EQ(lanczosScale(grey, 2).extent(), (PixelRect{0, 0, 20, 16}));

    // A one-pixel checkerboard shrunk by 3: a widened kernel gives an even grey, where sampling
    // the unwidened kernel would keep most of the pattern.
    std::vector<float> board;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            board.push_back(float((x + y) % 2));
    RenderImage small = lanczosScale(greyTopDown(36, 36, board).clampedToExtent(), 1.0 / 3).cropped({0, 0, 12, 12});
    PixelBuffer s = render(small, {0, 0, 12, 12});
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            ASSERT_NEAR(s.pixel(x, y)[0], 0.5f, 0.03f) << x << "," << y;

    // Enlarging by 2 passes through the input values halfway between output centres and keeps a
    // linear ramp's mean.
    RenderImage ramp = greyTopDown(6, 1, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1});
    std::vector<float> big = redTopDown(lanczosScale(ramp.clampedToExtent(), 2).cropped({0, 0, 12, 2}));
    EXPECT_NEAR((big[4] + big[5]) / 2, 0.4f, 0.01f);
    EXPECT_LT(big[4], big[5]);
}

// The normalised Lanczos-3 weights of output coordinate `out` over input coordinates 0 … size − 1,
// edge coordinates repeated outward (an input clamped to its extent).
std::vector<double> lanczosWeights(int out, int size, double scale)
{
    const auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); };
    const double stretch = std::min(scale, 1.0);
    const double p = (out + 0.5) / scale - 0.5;
    std::vector<double> weights(std::size_t(size), 0.0);
    double total = 0;
    for (int i = int(std::ceil(p - 3 / stretch)); i <= int(std::floor(p + 3 / stretch)); ++i) {
        const double x = (i - p) * stretch;
        const double w = std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
        weights[std::size_t(std::clamp(i, 0, size - 1))] += w;
        total += w;
    }
    for (double& w : weights)
        w /= total;
    return weights;
}

// Shrunk and enlarged images tall enough for several chunks of rows, against a plain
// two-dimensional sum in double precision; one thread with one-row bands and a part rendered on
// its own give the very same pixels as the whole image rendered in parallel.
TEST(LanczosScaleFilter, equalsATwoDimensionalSumWhateverTheBandsThreadsAndPart)
{
    struct Case {
        const char* name;
        int width, height;
        double scale;
    };
    const Case cases[] = {{"halved", 61, 300, 0.5}, {"to a third", 40, 420, 1.0 / 3}, {"enlarged", 23, 90, 1.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderImage source = test::patternImage(c.width, c.height);
        const PixelBuffer input = render(source, source.extent());
        const RenderImage scaled = lanczosScale(source.clampedToExtent(), c.scale);
        const PixelRect extent = lanczosScale(source, c.scale).extent();
        const PixelBuffer whole = render(scaled, extent);
        for (int y = extent.y; y < extent.maxY(); ++y) {
            const std::vector<double> rowWeights = lanczosWeights(y, c.height, c.scale);
            for (int x = extent.x; x < extent.maxX(); ++x) {
                const std::vector<double> columnWeights = lanczosWeights(x, c.width, c.scale);
                for (int channel = 0; channel < 4; ++channel) {
                    double sum = 0;
                    for (int j = 0; j < c.height; ++j)
                        for (int i = 0; i < c.width; ++i)
                            if (rowWeights[std::size_t(j)] != 0 && columnWeights[std::size_t(i)] != 0)
                                sum += rowWeights[std::size_t(j)] * columnWeights[std::size_t(i)] * input.pixel(i, j)[channel];
                    ASSERT_NEAR(whole.pixel(x, y)[channel], sum, 2e-5) << x << ", " << y << ", " << channel;
                }
            }
        }

        RenderSettings serial;
        serial.threads = 1;
        serial.bandRows = 1;
        EXPECT_TRUE(test::sameBits(render(scaled, extent, serial), whole));
        const PixelRect part{extent.x + 3, extent.y + 70, extent.width - 5, extent.height - 75};
        const PixelBuffer alone = render(scaled, part);
        for (int y = part.y; y < part.maxY(); ++y)
            ASSERT_EQ(std::memcmp(alone.pixel(part.x, y), whole.pixel(part.x, y), sizeof(float) * 4 * std::size_t(part.width)), 0)
                << "row " << y;

        // The edge clamped by the scaling itself, its input a run of point stages that it reads
        // a few rows at a time: the very same pixels and extent, and no copy of the input held.
        const RenderImage brightened = mapPixels(source, [](Rgba p) { return Rgba{p.r * 2, p.g, p.b, p.a}; });
        const RenderImage clampedFirst = lanczosScale(brightened.clampedToExtent(), c.scale);
        const RenderImage clampedByScaling = lanczosScale(brightened, c.scale, LanczosEdge::clampToExtent);
        EXPECT_EQ(clampedByScaling.extent(), clampedFirst.extent());
        PixelBuffer::resetPeakBytes();
        const std::int64_t heldBefore = PixelBuffer::bytesInUse();
        const PixelBuffer streamed = render(clampedByScaling, extent);
        if (c.scale < 1) {
            EXPECT_LT(PixelBuffer::peakBytes() - heldBefore, std::int64_t(c.width) * c.height * 4 * std::int64_t(sizeof(float)));
        }
        EXPECT_TRUE(test::sameBits(streamed, render(clampedFirst, extent)));
        EXPECT_TRUE(test::sameBits(render(clampedByScaling, extent, serial), streamed));
        const PixelBuffer streamedPart = render(clampedByScaling, part);
        for (int y = part.y; y < part.maxY(); ++y)
            ASSERT_EQ(std::memcmp(streamedPart.pixel(part.x, y), streamed.pixel(part.x, y),
                                  sizeof(float) * 4 * std::size_t(part.width)),
                      0)
                << "row " << y;
    }
}

// Read only through point stages, the scaling is computed by the final pass a band at a time in
// runs of rows, never materialised: its pixels, and those of the stages after it, are the very
// bits of the scaling materialised on its own and the same stages run over that buffer, through
// both the render and the band-by-band output, for any threads, bands and part.
TEST(LanczosScaleFilter, computedBandByBandByTheFinalPassEqualsTheScalingMaterialised)
{
    using Stages = std::function<RenderImage(const RenderImage&)>;
    const Stages none = [](const RenderImage& image) { return image; };
    const Stages brightened = [](const RenderImage& image) {
        return mapPixels(image, [](Rgba p) { return Rgba{p.r * 2, p.g + 0.25f, p.b, p.a}; });
    };
    const Stages blendedWithItsBrightening = [&brightened](const RenderImage& image) {
        return combinePixels(image, brightened(image), image.extent(),
                             [](Rgba a, Rgba b) { return Rgba{a.r * 0.25f + b.r, a.g - b.g, a.b * b.b, a.a}; });
    };
    struct Case {
        const char* name;
        int width, height;
        double scale;
        LanczosEdge edge;
        Stages before, after;
        RenderSettings settings;
        bool part;           // a part of the scaled image, starting and ending inside runs of rows
        bool holdsNoBuffer;  // no engine buffer at all: the input streamed too
    };
    const Stages opaqueCrop = [](const RenderImage& image) {
        const PixelRect target{0, 0, 30, 150};
        ColorMatrix opaque;
        opaque.alpha = {0, 0, 0, 0};
        opaque.bias = {0, 0, 0, 1};
        return colorMatrix(image.cropped(target), opaque).cropped(target);
    };
    const Stages blurred = [](const RenderImage& image) { return gaussianBlur(image, 1.5); };
    // Rows and columns beyond the scaled image: bands the scaling has no pixels in, runs that
    // start outside it.
    const Stages reachingBeyond = [](const RenderImage& image) {
        return combinePixels(image, image, image.extent().outset(3, 80),
                             [](Rgba a, Rgba b) { return Rgba{a.r + b.g, a.g, a.b, a.a + 0.5f}; });
    };
    const Case cases[] = {
        {"halved, then a point stage", 61, 300, 0.5, LanczosEdge::clampToExtent, brightened, brightened, {}, false, true},
        {"halved as an export: cropped and made opaque", 61, 300, 0.5, LanczosEdge::clampToExtent, brightened, opaqueCrop,
         {}, false, true},
        {"to 0.85, one thread, one-row bands", 70, 260, 0.85, LanczosEdge::clampToExtent, none, brightened, {1, 1}, false,
         true},
        {"to a third, bands of 5", 40, 420, 1.0 / 3, LanczosEdge::transparent, brightened, brightened, {3, 5}, false, true},
        {"enlarged", 23, 90, 1.7, LanczosEdge::clampToExtent, none, brightened, {}, false, true},
        {"a part", 61, 300, 0.5, LanczosEdge::clampToExtent, brightened, brightened, {4, 3}, true, true},
        {"read twice in each band", 61, 300, 0.5, LanczosEdge::transparent, none, blendedWithItsBrightening, {}, false,
         true},
        {"reaching beyond the scaled image", 61, 300, 0.5, LanczosEdge::transparent, brightened, reachingBeyond, {3, 4},
         false, true},
        {"its input blurred, kept until the final pass", 61, 300, 0.7, LanczosEdge::clampToExtent, blurred, brightened,
         {2, 4}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderImage input = c.before(test::patternImage(c.width, c.height));
        const RenderImage scaled = lanczosScale(input, c.scale, c.edge);
        PixelRect region = c.after(lanczosScale(test::patternImage(c.width, c.height), c.scale)).extent();
        if (c.part)
            region = {region.x + 3, region.y + 70, region.width - 5, region.height - 100};
        const PixelRect materialisedRegion = lanczosScale(input, c.scale).extent().unionWith(region);
        const auto materialised = std::make_shared<PixelBuffer>(render(scaled, materialisedRegion));
        const PixelBuffer expected = render(c.after(imageFromBuffer(materialised)), region, {1, 0});

        const RenderImage streamed = c.after(scaled);
        EXPECT_TRUE(test::sameBits(render(streamed, region, c.settings), expected));
        PixelBuffer bands(region);
        PixelBuffer::resetPeakBytes();
        const std::int64_t held = PixelBuffer::bytesInUse();
        renderBands(streamed, region, c.settings, [&bands](const ConstBand& band) {
            for (int y = band.region.y; y < band.region.maxY(); ++y)
                std::memcpy(bands.pixel(band.region.x, y), band.row(y), sizeof(float) * 4 * std::size_t(band.region.width));
        });
        EXPECT_TRUE(test::sameBits(bands, expected));
        if (c.holdsNoBuffer) {
            EXPECT_EQ(PixelBuffer::peakBytes(), held);
        }
    }

    // Cancelled while the final pass computes the scaling: it stops with CancellationError.
    std::atomic<bool> cancelled{false};
    std::atomic<int> pixels{0};
    const RenderImage counted = mapPixels(test::patternImage(61, 300), [&](Rgba p) {
        if (++pixels == 2000)
            cancelled = true;
        return p;
    });
    const RenderImage scaled = brightened(lanczosScale(counted, 0.5, LanczosEdge::clampToExtent));
    EXPECT_THROW(render(scaled, PixelRect{0, 0, 31, 150}, {2, 1, &cancelled}), CancellationError);
}

TEST(AffineTransformFilter, translatesRotatesAndInterpolates)
{
    RenderImage source = imageOf(2, 1, {{1, 0, 0, 1}, {0, 1, 0, 1}});
    RenderImage moved = transformed(source, AffineTransform::translation(2, 1));
    EXPECT_EQ(moved.extent(), (PixelRect{2, 1, 2, 1}));
    test::expectRgbaNear(test::renderOne(moved, 3, 1), {0, 1, 0, 1}, 0);

    // A quarter turn counter-clockwise about the origin: (x, y) → (−y, x).
    RenderImage turned = transformed(source, AffineTransform::rotation(std::numbers::pi / 2));
    EXPECT_EQ(turned.extent(), (PixelRect{-1, 0, 1, 2}));
    test::expectRgbaNear(test::renderOne(turned, -1, 0), {1, 0, 0, 1}, 1e-5f);
    test::expectRgbaNear(test::renderOne(turned, -1, 1), {0, 1, 0, 1}, 1e-5f);

    // Half a pixel to the right: inner pixels mix their neighbours, edges fade to transparent.
    RenderImage half = transformed(source, AffineTransform::translation(0.5, 0));
    EXPECT_EQ(half.extent(), (PixelRect{0, 0, 3, 1}));
    test::expectRgbaNear(test::renderOne(half, 1, 0), {0.5f, 0.5f, 0, 1}, 1e-6f);
    test::expectRgbaNear(test::renderOne(half, 0, 0), {0.5f, 0, 0, 0.5f}, 1e-6f);
    EXPECT_TRUE(transformed(source, AffineTransform::scale(0, 1)).isSameImage(source));
}

// A transform without rotation or shear finds each column's and each row's samples once; the
// same transform with a shear far too small to move any sample (1e−300) takes the way of every
// other transform, pixel by pixel: the two give the same bits, inside the image, at its fading
// edges and beyond it.
TEST(AffineTransformFilter, withoutRotationOrShearSamplesAsAnyOtherTransform)
{
    const RenderImage source = test::patternImage(37, 23);
    struct Row {
        const char* name;
        AffineTransform transform;
    };
    const Row rows[] = {
        {"a downscale to the dehaze evidence's size", AffineTransform::scale(512.0 / 1732, 341.0 / 1155)},
        {"an upscale moved by fractions", AffineTransform::scale(2.7, 3.1).concatenating(AffineTransform::translation(5.25, -4.5))},
        {"a mirror", AffineTransform::scale(-1, 1).concatenating(AffineTransform::translation(36.5, 0))},
        {"half a pixel to the right", AffineTransform::translation(0.5, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AffineTransform sheared = row.transform;
        sheared.b = 1e-300;
        sheared.c = 1e-300;
        const RenderImage plain = transformed(source, row.transform);
        const RenderImage shearedImage = transformed(source, sheared);
        ASSERT_EQ(plain.extent(), shearedImage.extent());
        const PixelRect around = plain.extent().outset(3, 3);
        EXPECT_TRUE(test::sameBits(render(plain, around), render(shearedImage, around)));
        EXPECT_TRUE(test::sameBits(render(plain, around, RenderSettings{3, 2, nullptr}), render(plain, around)));
    }
}

TEST(OrientationFilter, turnsAndMirrorsLikeTheExifOrientations)
{
    // Top-down: A B C / D E F, as the numbers 1…6.
    RenderImage source = greyTopDown(3, 2, {1, 2, 3, 4, 5, 6});
    struct Row {
        int orientation;
        int width, height;
        std::vector<float> topDown;
    };
    const Row rows[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}},
        {2, 3, 2, {3, 2, 1, 6, 5, 4}},
        {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}},
        {5, 2, 3, {1, 4, 2, 5, 3, 6}},
        {6, 2, 3, {4, 1, 5, 2, 6, 3}},  // turned clockwise: the left column becomes the top row
        {7, 2, 3, {6, 3, 5, 2, 4, 1}},
        {8, 2, 3, {3, 6, 2, 5, 1, 4}},  // turned counter-clockwise
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.orientation);
        RenderImage oriented = orientedImage(source, row.orientation);
        EXPECT_EQ(oriented.extent(), (PixelRect{0, 0, row.width, row.height}));
        EXPECT_EQ(redTopDown(oriented), row.topDown);
    }
}

TEST(EdgePreserveUpsampleFilter, followsTheGuideEdgeAndKeepsConstants)
{
    // Guide 16 × 4: bright left half, dark right half. Small mask 2 × 1: 1 left, 0 right.
    std::vector<float> guideValues;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            guideValues.push_back(x < 8 ? 0.9f : 0.05f);
    RenderImage guide = greyTopDown(16, 4, guideValues);
    RenderImage mask = greyTopDown(2, 1, {1, 0});
    RenderImage up = edgePreserveUpsample(guide, mask);
    EXPECT_EQ(up.extent(), guide.extent());
    std::vector<float> out = redTopDown(up);
    EXPECT_GT(out[7], 0.99f);   // last bright column
    EXPECT_LT(out[8], 0.01f);   // first dark column
    // With a flat guide the same mask becomes a smooth ramp.
    std::vector<float> flat = redTopDown(edgePreserveUpsample(greyTopDown(16, 4, std::vector<float>(64, 0.5f)), mask));
    EXPECT_GT(flat[7], 0.2f);
    EXPECT_LT(flat[7], 0.8f);
    EXPECT_GT(flat[3], flat[7]);
    EXPECT_GT(flat[7], flat[12]);
    // A constant mask stays constant whatever the guide.
    std::vector<float> constant = redTopDown(edgePreserveUpsample(guide, greyTopDown(2, 1, {0.7f, 0.7f})));
    for (float v : constant)
        ASSERT_NEAR(v, 0.7f, 1e-5f);
}

}  // namespace
}  // namespace brisane
