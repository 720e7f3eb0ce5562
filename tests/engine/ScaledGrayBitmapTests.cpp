#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/filters/ScaledGrayBitmap.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

// One bilinear sample of the bitmap at the centre of output pixel (x, y), written out step by
// step: bitmap row 0 is the top one, image y grows upwards, edges clamp.
float expectedSample(const cv::Mat& bytes, double scaleX, double scaleY, int x, int y)
{
    auto tap = [](double position, int size, int& first, int& second) {
        const double s = position - 0.5;
        const double f = std::floor(s);
        const int i = int(std::clamp(f, -1.0, double(size)));
        first = std::clamp(i, 0, size - 1);
        second = std::clamp(i + 1, 0, size - 1);
        return float(s - f);
    };
    int x0, x1, y0, y1;
    const float wx = tap((x + 0.5) / scaleX, bytes.cols, x0, x1);
    const float wy = tap((y + 0.5) / scaleY, bytes.rows, y0, y1);
    auto at = [&](int column, int rowFromBottom) { return float(bytes.at<std::uint8_t>(bytes.rows - 1 - rowFromBottom, column)); };
    const float bottom = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
    const float top = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
    return (bottom + (top - bottom) * wy) * (1.0f / 255.0f);
}

// A raster stretched over a frame gives every pixel its bilinear sample, whatever the bands,
// the region asked for (away from the origin, past the raster's edges) or the threads: a raster
// inked everywhere, and a mostly blank one (a brushed patch) with ink at a row's two ends, rows
// inked at one place and blank rows, wider than a word of bytes.
TEST(ScaledGrayBitmap, EveryPixelIsItsBilinearSampleInAnyBandsAndRegion)
{
    cv::Mat inked(4, 5, CV_8UC1);
    for (int r = 0; r < inked.rows; ++r)
        for (int c = 0; c < inked.cols; ++c)
            inked.at<std::uint8_t>(r, c) = std::uint8_t((r * 61 + c * 37 + 11) % 256);
    cv::Mat patch(9, 21, CV_8UC1, cv::Scalar(0));
    patch.at<std::uint8_t>(2, 0) = 255;
    patch.at<std::uint8_t>(2, 20) = 90;
    patch.at<std::uint8_t>(5, 9) = 200;
    patch.at<std::uint8_t>(5, 10) = 17;
    patch.at<std::uint8_t>(6, 10) = 128;
    patch.at<std::uint8_t>(8, 17) = 1;

    struct Raster {
        const char* name;
        cv::Mat bytes;
        double scaleX, scaleY;
    };
    const Raster rasters[] = {{"inked", inked, 3.0, 2.5}, {"patch", patch, 1.7, 2.2}};
    for (const Raster& raster : rasters) {
        SCOPED_TRACE(raster.name);
        const Image bitmap = makeImage(raster.bytes.clone(), ColorSpace::named(NamedColorSpace::linearGray));
        const PixelRect extent{0, 0, int(std::ceil(raster.bytes.cols * raster.scaleX)),
                               int(std::ceil(raster.bytes.rows * raster.scaleY))};
        const RenderImage stretched = scaledGrayBitmap(bitmap, raster.scaleX, raster.scaleY, extent);

        struct Case {
            PixelRect region;
            RenderSettings settings;
        };
        const Case cases[] = {
            {extent, {}},
            {PixelRect{3, 2, 9, 7}, RenderSettings{1, 1, nullptr}},
            {extent, RenderSettings{4, 3, nullptr}},
        };
        for (const Case& c : cases) {
            const PixelBuffer pixels = render(stretched, c.region, c.settings);
            for (int y = c.region.y; y < c.region.maxY(); ++y)
                for (int x = c.region.x; x < c.region.maxX(); ++x) {
                    const float* p = pixels.constBand().pixel(x, y);
                    const float expected = expectedSample(raster.bytes, raster.scaleX, raster.scaleY, x, y);
                    ASSERT_EQ(p[0], expected) << x << ", " << y;
                    ASSERT_EQ(p[1], expected);
                    ASSERT_EQ(p[2], expected);
                    ASSERT_EQ(p[3], 1.0f);
                }
        }
    }
}

}  // namespace
}  // namespace brisane
