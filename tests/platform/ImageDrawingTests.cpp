/*
 * Draws small images into bitmaps of a stated size, depth and colour space and compares the
 * resulting samples with known values. Sources are built as OpenCV matrices, wrapped by makeImage
 * and passed to drawImagePixels, whose result is read as four-channel pixels with red first and
 * alpha last. drawImage is used where the outcome is an Image or an exception. Most checks change
 * one thing at a time, such as depth, scale or colour space, so that a failure points at one stage
 * of the drawing. Random pixels come from fixed seeds and repeat from run to run.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"

using brisane::AlphaMode;
using brisane::BitmapFormat;
using brisane::ColorSpace;
using brisane::DrawingInterpolation;
using brisane::Image;
using brisane::PixelDepth;

namespace {

// One row of 16-bit RGB pixels whose three channels all hold the given value.
Image rgbRow16(const std::vector<int>& values, ColorSpace space = ColorSpace::sRGB())
{
    // The matrix holds unsigned 16-bit samples, so values must lie in 0 to 65535; the casts below
    // would wrap anything larger, turning 65536 into 0.
    cv::Mat mat(1, int(values.size()), CV_16UC3);
    for (std::size_t i = 0; i < values.size(); ++i)
        mat.at<cv::Vec3w>(0, int(i)) = cv::Vec3w(std::uint16_t(values[i]), std::uint16_t(values[i]), std::uint16_t(values[i]));
    return brisane::makeImage(mat, std::move(space));
}

// Reads channel 0 of the first row only. The matrix must have four channels of 8 or 16 bits,
// because any depth other than CV_8U is read as 16-bit samples.
std::vector<int> redRow(const cv::Mat& mat)
{
    std::vector<int> reds;
    for (int x = 0; x < mat.cols; ++x)
        reds.push_back(mat.depth() == CV_8U ? mat.at<cv::Vec4b>(0, x)[0] : mat.at<cv::Vec4w>(0, x)[0]);
    return reds;
}

// Fills a matrix from a generator seeded by the caller, so the same arguments give the same
// pixels. The upper bound of a uniform fill is exclusive, hence 256 and 65536: with 255 or 65535
// the largest sample value would never occur. Types other than 8-bit are given the 16-bit range.
cv::Mat randomPixels(int rows, int cols, int type, int seed)
{
    cv::Mat mat(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(mat, cv::RNG::UNIFORM, 0, mat.depth() == CV_8U ? 256 : 65536);
    return mat;
}

}  // namespace

// With equal size, depth and colour space and no interpolation, drawing has nothing to convert, so
// the comparison is exact and has no tolerance.
TEST(ImageDrawing, SameSizeAndSpaceWithoutInterpolationKeepsEverySample)
{
    // Premultiplied RGBA: colour never above alpha.
    cv::Mat rgba = randomPixels(7, 9, CV_16UC4, 3);
    for (int y = 0; y < rgba.rows; ++y)
        for (int x = 0; x < rgba.cols; ++x) {
            // The reference makes the clamp act on the matrix itself. A pixel with red 50000 and
            // alpha 20000, for instance, ends up with red 20000.
            cv::Vec4w& p = rgba.at<cv::Vec4w>(y, x);
            for (int c = 0; c < 3; ++c)
                p[c] = std::min(p[c], p[3]);
        }
    const Image source = brisane::makeImage(rgba, ColorSpace::displayP3(), AlphaMode::premultiplied);
    // The format takes width before height, while the matrix was made with rows before columns, so
    // 7 rows of 9 pixels become {9, 7}.
    const cv::Mat drawn = brisane::drawImagePixels(source, {9, 7, PixelDepth::uint16, ColorSpace::displayP3()},
                                                   DrawingInterpolation::none);
    // NORM_INF is the largest absolute difference over all samples, so zero means that every
    // channel of every pixel is equal.
    EXPECT_EQ(cv::norm(drawn, rgba, cv::NORM_INF), 0);
    EXPECT_NE(drawn.data, rgba.data) << "the bitmap has pixels of its own";
}

// Source and bitmap are both sRGB and one pixel in size, which rules out colour matching and
// scaling; what remains is the conversion of depth, alpha and channel count.
TEST(ImageDrawing, DepthAlphaAndChannelsBecomePremultipliedRgba)
{
    struct Row {
        const char* name;
        cv::Mat pixels;
        AlphaMode alpha;
        PixelDepth depth;
        cv::Vec4i expected;
    };
    auto pixel = [](int type, cv::Scalar value) { return cv::Mat(1, 1, type, value); };
    // Going from 8 to 16 bits multiplies by 257, so 10 gives 2570 and 255 gives 65535. Going back
    // divides by 257 and rounds: 32767 / 257 is about 127.5 but just under it, so 127. Straight
    // alpha scales the colour by alpha / 255: 200 · 128 / 255 is about 100.4, so 100. A float 0.5
    // becomes 127.5 and rounds up to 128, while -0.5 and 2.0 are clipped to 0 and 255. Sources
    // without alpha come out opaque.
    const Row rows[] = {
        {"8-bit RGB to 16 bits", pixel(CV_8UC3, {10, 128, 255}), AlphaMode::none, PixelDepth::uint16,
         {2570, 32896, 65535, 65535}},
        {"16-bit RGB to 8 bits, rounded", pixel(CV_16UC3, {257, 32767, 65535}), AlphaMode::none, PixelDepth::uint8,
         {1, 127, 255, 255}},
        {"straight alpha is premultiplied", pixel(CV_8UC4, {200, 100, 50, 128}), AlphaMode::straight,
         PixelDepth::uint8, {100, 50, 25, 128}},
        {"premultiplied alpha stays", pixel(CV_8UC4, {100, 50, 25, 128}), AlphaMode::premultiplied, PixelDepth::uint8,
         {100, 50, 25, 128}},
        {"grey with alpha tagged sRGB spreads to RGB", pixel(CV_8UC2, {60, 255}), AlphaMode::straight,
         PixelDepth::uint8, {60, 60, 60, 255}},
        {"float samples clipped", pixel(CV_32FC3, {-0.5, 0.5, 2.0}), AlphaMode::none, PixelDepth::uint8,
         {0, 128, 255, 255}},
    };
    for (const Row& row : rows) {
        const Image source = brisane::makeImage(row.pixels, ColorSpace::sRGB(), row.alpha);
        const cv::Mat drawn = brisane::drawImagePixels(source, {1, 1, row.depth, ColorSpace::sRGB()}, DrawingInterpolation::none);
        // Both depths are widened to int here, so one expected column serves 8-bit and 16-bit
        // bitmaps alike.
        cv::Vec4i got;
        for (int c = 0; c < 4; ++c)
            got[c] = row.depth == PixelDepth::uint8 ? drawn.at<cv::Vec4b>(0, 0)[c] : drawn.at<cv::Vec4w>(0, 0)[c];
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

// Each source is a single row drawn to a height of 1, so only the horizontal direction is
// resampled. Its three channels are equal, which is why checking red is enough.
TEST(ImageDrawing, InterpolationTable)
{
    struct Row {
        const char* name;
        std::vector<int> source;
        int width;
        DrawingInterpolation interpolation;
        std::vector<int> expected;
    };
    // The nearest rows follow from taking the source pixel under each destination centre, at (x +
    // 0.5) · source / destination. Halving four pixels puts the centres at 1 and 3, which picks
    // 100 and 300; going from 3 to 2 puts them at 0.75 and 2.25, which picks the first and the
    // last pixel.
    const Row rows[] = {
        {"nearest, halving picks the second of each pair", {0, 100, 200, 300}, 2, DrawingInterpolation::none, {100, 300}},
        {"nearest, doubling repeats", {0, 100}, 4, DrawingInterpolation::none, {0, 0, 100, 100}},
        {"nearest, 3 to 2", {0, 100, 200}, 2, DrawingInterpolation::none, {0, 200}},
        {"area average, halving", {0, 100, 200, 300}, 2, DrawingInterpolation::medium, {50, 250}},
        // Destination pixels cover 1.5 source pixels: (0 + 0.5 · 300) / 1.5 and (0.5 · 300 + 600) / 1.5.
        {"area average, 3 to 2", {0, 300, 600}, 2, DrawingInterpolation::medium, {100, 500}},
        // Centres at −0.25, 0.25, 0.75 and 1.25 source pixels; the edges clamp.
        {"bilinear, doubling", {0, 400}, 4, DrawingInterpolation::medium, {0, 100, 300, 400}},
        {"same length is copied whatever the interpolation", {5, 9, 1000}, 3, DrawingInterpolation::high, {5, 9, 1000}},
        {"Lanczos keeps a flat row flat", {700, 700, 700, 700, 700, 700}, 4, DrawingInterpolation::high,
         {700, 700, 700, 700}},
    };
    for (const Row& row : rows) {
        const cv::Mat drawn = brisane::drawImagePixels(rgbRow16(row.source), {row.width, 1, PixelDepth::uint16, ColorSpace::sRGB()},
                                                       row.interpolation);
        EXPECT_EQ(redRow(drawn), row.expected) << row.name;
    }
}

TEST(ImageDrawing, LanczosShrinkAveragesAStripePatternInsteadOfAliasing)
{
    // Alternating 0 and 60000 shrunk by 4: the nearest pixel keeps picking one phase of the
    // pattern, the widened Lanczos kernel gives the mean.
    std::vector<int> stripes;
    for (int i = 0; i < 64; ++i)
        stripes.push_back(i % 2 ? 60000 : 0);
    const BitmapFormat format{16, 1, PixelDepth::uint16, ColorSpace::sRGB()};
    const std::vector<int> nearest = redRow(brisane::drawImagePixels(rgbRow16(stripes), format, DrawingInterpolation::none));
    const std::vector<int> lanczos = redRow(brisane::drawImagePixels(rgbRow16(stripes), format, DrawingInterpolation::high));
    // 30000 is the mean of the two stripe values, and 600 allows 2 % of it for ripple. Two
    // destination pixels are left out at either end, where the kernel runs past the row. The
    // nearest result must be one of the two source values, so any averaging there fails.
    for (int x = 2; x < 14; ++x) {
        EXPECT_TRUE(nearest[std::size_t(x)] == 0 || nearest[std::size_t(x)] == 60000);
        EXPECT_NEAR(lanczos[std::size_t(x)], 30000, 600) << x;
    }
}

// Expected values are fractions of full scale, and the tolerance is in the same unit: 0.004 allows
// about 262 steps of a 16-bit sample.
TEST(ImageDrawing, ColoursAreMatchedIntoTheBitmapSpace)
{
    struct Row {
        const char* name;
        ColorSpace from;
        cv::Scalar source;  // 8-bit
        ColorSpace to;
        cv::Vec3d expected;  // 0…1
        double tolerance;
    };
    const Row rows[] = {
        // sRGB red lies inside Display P3: about (0.9175, 0.2003, 0.1387) there.
        {"sRGB red in Display P3", ColorSpace::sRGB(), {255, 0, 0}, ColorSpace::displayP3(), {0.9175, 0.2003, 0.1387}, 0.004},
        {"white stays white", ColorSpace::displayP3(), {255, 255, 255}, ColorSpace::sRGB(), {1, 1, 1}, 0.003},
        // sRGB mid grey 0.5 is linear 0.2140.
        {"sRGB to linear sRGB", ColorSpace::sRGB(), {128, 128, 128}, ColorSpace::linearSRGB(), {0.2158, 0.2158, 0.2158}, 0.003},
    };
    for (const Row& row : rows) {
        // All four pixels have the same colour, so reading one of them below is enough.
        const Image source = brisane::makeImage(cv::Mat(2, 2, CV_8UC3, row.source), row.from);
        const cv::Mat drawn = brisane::drawImagePixels(source, {2, 2, PixelDepth::uint16, row.to}, DrawingInterpolation::none);
        const cv::Vec4w p = drawn.at<cv::Vec4w>(1, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c] / 65535.0, row.expected[c], row.tolerance) << row.name << " channel " << c;
        // Alpha gets no tolerance: colour matching must leave an opaque pixel fully opaque.
        EXPECT_EQ(p[3], 65535) << row.name;
    }
}

// Copying the grey sample into red, green and blue would give 55 for the middle pixel; only a
// conversion from the linear grey space brings it near 128. Black and white must come out exact,
// and the middle grey must stay neutral, with its three channels equal.
TEST(ImageDrawing, GreyInAGreySpaceIsMatchedAsGrey)
{
    cv::Mat pixels(1, 3, CV_8UC1, cv::Scalar(0));
    pixels.at<std::uint8_t>(0, 1) = 55;  // linear 0.2157: sRGB about 0.5
    pixels.at<std::uint8_t>(0, 2) = 255;
    const Image grey = brisane::makeImage(pixels, ColorSpace::named(brisane::NamedColorSpace::linearGray));
    const cv::Mat drawn = brisane::drawImagePixels(grey, {3, 1, PixelDepth::uint8, ColorSpace::sRGB()}, DrawingInterpolation::none);
    const cv::Vec4b black = drawn.at<cv::Vec4b>(0, 0), mid = drawn.at<cv::Vec4b>(0, 1), white = drawn.at<cv::Vec4b>(0, 2);
    EXPECT_EQ(black, cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(white, cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(mid[0], mid[1]);
    EXPECT_EQ(mid[1], mid[2]);
    EXPECT_NEAR(mid[0], 128, 2);
}

// The exception has to be std::invalid_argument; another type fails the check just as no exception
// does.
TEST(ImageDrawing, RefusesWhatCannotBeDrawn)
{
    const Image source = brisane::makeImage(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ColorSpace::sRGB());
    struct Row {
        const char* name;
        Image image;
        BitmapFormat format;
    };
    // Each row breaks one condition and keeps the rest valid, so the refusal can only come from
    // that condition. The last two concern the bitmap and not the source: float and grey sources
    // are drawn in the tests above.
    const Row rows[] = {
        {"null source", Image(), {2, 2, PixelDepth::uint8, ColorSpace::sRGB()}},
        {"zero width", source, {0, 2, PixelDepth::uint8, ColorSpace::sRGB()}},
        {"negative height", source, {2, -1, PixelDepth::uint8, ColorSpace::sRGB()}},
        {"float bitmap", source, {2, 2, PixelDepth::float32, ColorSpace::sRGB()}},
        {"grey bitmap", source, {2, 2, PixelDepth::uint8, ColorSpace::named(brisane::NamedColorSpace::grayGamma22)}},
    };
    for (const Row& row : rows)
        EXPECT_THROW(brisane::drawImage(row.image, row.format, DrawingInterpolation::none), std::invalid_argument) << row.name;
}

// Width, height, channel count, depth, alpha mode and colour space all differ between source and
// bitmap, so a property passed through from the source would show. The width shrinks from 60 to 30
// while the height grows from 40 to 50, which also exposes swapped axes.
TEST(ImageDrawing, DrawnImageCarriesTheBitmapFormat)
{
    const Image source = brisane::makeImage(cv::Mat(40, 60, CV_8UC3, cv::Scalar(1, 2, 3)), ColorSpace::sRGB());
    const Image drawn = brisane::drawImage(source, {30, 50, PixelDepth::uint16, ColorSpace::displayP3()}, DrawingInterpolation::high);
    EXPECT_EQ(drawn.width(), 30);
    EXPECT_EQ(drawn.height(), 50);
    EXPECT_EQ(drawn.channels(), 4);
    EXPECT_EQ(drawn.depth(), PixelDepth::uint16);
    EXPECT_EQ(drawn.alphaMode(), AlphaMode::premultiplied);
    EXPECT_EQ(drawn.colorSpace(), ColorSpace::displayP3());
}

TEST(ImageDrawing, ALargeDrawingMatchesEachColourExactlyAsASmallOneDoes)
{
    // Large drawings reuse the colours they have already matched; each pixel must come out as
    // it does when its row is drawn on its own. A small palette makes colours repeat; random
    // pixels between them fill the reuse table's slots with colours that displace each other.
    struct Row {
        const char* name;
        int type;
        AlphaMode alpha;
        ColorSpace from;
        ColorSpace to;
    };
    // The bitmaps are 16 bits deep even for 8-bit sources, so small differences in a matched
    // colour are not rounded away before the comparison.
    const Row rows[] = {
        {"8-bit sRGB into Display P3", CV_8UC3, AlphaMode::none, ColorSpace::sRGB(), ColorSpace::displayP3()},
        {"premultiplied 16-bit RGBA", CV_16UC4, AlphaMode::premultiplied, ColorSpace::displayP3(), ColorSpace::sRGB()},
        {"gray into sRGB", CV_8UC1, AlphaMode::none, ColorSpace::named(brisane::NamedColorSpace::grayGamma22),
         ColorSpace::sRGB()},
    };
    for (const Row& row : rows) {
        cv::Mat pixels = randomPixels(300, 300, row.type, 11);
        const cv::Mat palette = randomPixels(1, 40, row.type, 12);
        cv::RNG pick(13);
        // uniform(0, 4) yields 0 to 3, so about three pixels in four are replaced by one of the 40
        // palette colours and the others keep their random value.
        for (int y = 0; y < pixels.rows; ++y)
            for (int x = 0; x < pixels.cols; ++x)
                if (pick.uniform(0, 4) != 0)
                    palette.col(pick.uniform(0, palette.cols)).copyTo(pixels.row(y).col(x));
        // The clamp has to follow the palette step, because palette colours are random too and may
        // exceed their alpha. Reading the pixels as Vec4w is valid because the only premultiplied
        // row in the table is CV_16UC4.
        if (row.alpha == AlphaMode::premultiplied)
            for (int y = 0; y < pixels.rows; ++y)
                for (int x = 0; x < pixels.cols; ++x) {
                    cv::Vec4w& p = pixels.at<cv::Vec4w>(y, x);
                    for (int c = 0; c < 3; ++c)
                        p[c] = std::min(p[c], p[3]);
                }
        const Image source = brisane::makeImage(pixels, row.from, row.alpha);
        const cv::Mat drawn =
            brisane::drawImagePixels(source, {300, 300, PixelDepth::uint16, row.to}, DrawingInterpolation::none);
        int differing = 0;
        for (int y = 0; y < pixels.rows; ++y) {
            // The clone gives the single row storage of its own, separate from the 300-row matrix
            // it came from.
            const Image line = brisane::makeImage(pixels.row(y).clone(), row.from, row.alpha);
            const cv::Mat alone =
                brisane::drawImagePixels(line, {300, 1, PixelDepth::uint16, row.to}, DrawingInterpolation::none);
            // Counting whole rows gives one result per table row, from 0 to 300, instead of a
            // failure for each differing pixel.
            differing += cv::norm(alone, drawn.row(y), cv::NORM_INF) == 0 ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << row.name << ": rows that differ";
    }
}
