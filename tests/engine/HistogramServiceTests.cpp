#include <gtest/gtest.h>

#include "Brisane/engine/HistogramService.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

Image rgba8(int width, int height, cv::Vec4b fill, AlphaMode alpha = AlphaMode::premultiplied)
{
    return makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(fill[0], fill[1], fill[2], fill[3])), ColorSpace::sRGB(), alpha);
}

TEST(HistogramService, samplingSizes)
{
    struct Row {
        int width, height;
        std::int64_t samples;
    };
    // 4000 × 3000 → 1024 × 768; 500 × 300 at its own size; 2000 × 10 → 1024 × 8 (short side raised).
    for (Row row : {Row{4000, 3000, 786432}, Row{500, 300, 150000}, Row{2000, 10, 1024 * 8}, Row{3, 2, 64}}) {
        auto data = HistogramService::computeNow(rgba8(row.width, row.height, {10, 20, 30, 255}));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->sampleCount, row.samples) << row.width << "×" << row.height;
        EXPECT_EQ(data->red[10], row.samples);
    }
}

TEST(HistogramService, handCountedBins)
{
    // 8 × 8, sampled one to one: a white pixel, a green one, (1, 0, 0), (2, 2, 2), the rest grey 128.
    cv::Mat pixels(8, 8, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    pixels.at<cv::Vec4b>(0, 0) = {255, 255, 255, 255};
    pixels.at<cv::Vec4b>(0, 1) = {0, 255, 0, 255};
    pixels.at<cv::Vec4b>(0, 2) = {1, 0, 0, 255};
    pixels.at<cv::Vec4b>(0, 3) = {2, 2, 2, 255};
    auto data = HistogramService::computeNow(makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->sampleCount, 64);
    EXPECT_EQ(data->red[255], 1);
    EXPECT_EQ(data->green[255], 2);
    EXPECT_EQ(data->blue[255], 1);
    EXPECT_EQ(data->luminance[255], 1);
    // (0, 255, 0): luminance round(182.376) = 182; (1, 0, 0): 0.2126 → 0; (2, 2, 2): 2.
    EXPECT_EQ(data->luminance[182], 1);
    EXPECT_EQ(data->luminance[0], 1);
    EXPECT_EQ(data->luminance[2], 1);
    EXPECT_EQ(data->luminance[128], 60);
    EXPECT_EQ(data->red[0], 1);
    EXPECT_EQ(data->blue[0], 2);
    EXPECT_EQ(data->clippedHighlights, 2);  // white and green
    EXPECT_EQ(data->clippedShadows, 2);     // green and (1, 0, 0)
}

TEST(HistogramService, translucentPixelsCountPremultiplied)
{
    auto clear = HistogramService::computeNow(rgba8(8, 8, {200, 100, 50, 0}, AlphaMode::straight));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->red[0], 64);
    EXPECT_EQ(clear->clippedShadows, 64);
    auto half = HistogramService::computeNow(rgba8(8, 8, {200, 100, 50, 128}, AlphaMode::straight));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->red[100], 64);  // 200 · 128 / 255 = 100.4
    EXPECT_EQ(half->green[50], 64);
}

TEST(HistogramService, nearestPixelSamplingAndOtherFormats)
{
    // 2048 × 16 → 1024 × 8: every other column; columns alternate black and white.
    cv::Mat stripes(16, 2048, CV_8UC3);
    for (int x = 0; x < 2048; ++x)
        stripes.col(x).setTo(x % 2 ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0));
    auto data = HistogramService::computeNow(makeImage(stripes, ColorSpace::sRGB()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->red[255], 1024 * 8);  // centres (i + 0.5) · 2 fall on odd columns
    // A float image in linear sRGB: 0.5 is encoded 0.735357 → 187.5 → 188.
    cv::Mat linear(8, 8, CV_32FC3, cv::Scalar(0.5f, 0.5f, 0.5f));
    auto fromFloat = HistogramService::computeNow(makeImage(linear, ColorSpace::linearSRGB()));
    ASSERT_TRUE(fromFloat);
    EXPECT_EQ(fromFloat->red[188], 64);
    // 16-bit grey.
    cv::Mat grey(8, 8, CV_16UC1, cv::Scalar(65535));
    auto fromGrey = HistogramService::computeNow(makeImage(grey, ColorSpace::sRGB()));
    ASSERT_TRUE(fromGrey);
    EXPECT_EQ(fromGrey->luminance[255], 64);
}

TEST(HistogramService, neverThrowsAndComputesOnItsQueue)
{
    EXPECT_FALSE(HistogramService::compute(Image()));
    cv::Mat weird(8, 8, CV_32FC4, cv::Scalar(NAN, INFINITY, -INFINITY, 1));
    auto data = HistogramService::compute(makeImage(weird, ColorSpace::sRGB(), AlphaMode::premultiplied));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->red[0], 64);
    EXPECT_EQ(data->green[255], 64);
    EXPECT_EQ(data->blue[0], 64);
    EXPECT_EQ(data, HistogramService::computeNow(makeImage(weird, ColorSpace::sRGB(), AlphaMode::premultiplied)));
}

}  // namespace
}  // namespace brisane
