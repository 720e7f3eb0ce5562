#include "Brisane/engine/pipeline/BitmapOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tbb/parallel_for.h>

#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

// Rounds a clamped, non-negative value to nearest with halves up: the same integer as lround,
// without the library call (x − trunc(x) is exact in float for these magnitudes).
inline int roundNonNegative(float x)
{
    const int whole = int(x);
    return whole + int(x - float(whole) >= 0.5f);
}

template <typename Sample>
void writeRow(const float* src, Sample* dst, int count, float maximum)
{
    for (int i = 0; i < 4 * count; ++i) {
        float v = src[i];
        v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        dst[i] = Sample(roundNonNegative(v * maximum));
    }
}

}  // namespace

int bitmapRowForY(const PixelRect& region, int y)
{
    return region.maxY() - 1 - y;
}

namespace {

cv::Mat bitmapMat(const PixelRect& region, PixelDepth depth)
{
    int type = depth == PixelDepth::uint8 ? CV_8UC4 : depth == PixelDepth::uint16 ? CV_16UC4 : CV_32FC4;
    return cv::Mat(region.height, region.width, type);
}

// The rows of `band` into their places in `mat`, the bitmap of `region`.
void writeBand(const ConstBand& band, const PixelRect& region, PixelDepth depth, cv::Mat& mat)
{
    const int x = band.region.x - region.x;
    for (int y = band.region.y; y < band.region.maxY(); ++y) {
        const float* src = band.row(y);
        const int row = bitmapRowForY(region, y);
        switch (depth) {
        case PixelDepth::uint8: writeRow(src, mat.ptr<std::uint8_t>(row) + 4 * x, band.region.width, 255.0f); break;
        case PixelDepth::uint16: writeRow(src, mat.ptr<std::uint16_t>(row) + 4 * x, band.region.width, 65535.0f); break;
        case PixelDepth::float32:
            std::memcpy(mat.ptr<float>(row) + 4 * x, src, sizeof(float) * 4 * std::size_t(band.region.width));
            break;
        }
    }
}

}  // namespace

Image bitmapFromBuffer(const PixelBuffer& pixels, PixelDepth depth, const ColorSpace& colorSpace)
{
    const PixelRect& region = pixels.region();
    if (region.isEmpty())
        return {};
    cv::Mat mat = bitmapMat(region, depth);
    // Rows are independent: converted in parallel (a 24-megapixel export spends most of its
    // read-back here otherwise).
    const ConstBand all = pixels.constBand();
    tbb::parallel_for(tbb::blocked_range<int>(region.y, region.maxY(), 16), [&](const tbb::blocked_range<int>& rows) {
        writeBand(all.subBand({region.x, rows.begin(), region.width, rows.end() - rows.begin()}), region, depth, mat);
    });
    return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
}

Image renderedBitmap(const RenderImage& image, const PixelRect& region, PixelDepth depth, const ColorSpace& colorSpace,
                     const RenderSettings& settings)
{
    if (region.isEmpty())
        return {};
    cv::Mat mat = bitmapMat(region, depth);
    renderBands(image, region, settings, [&](const ConstBand& band) { writeBand(band, region, depth, mat); });
    return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
}

}  // namespace brisane
