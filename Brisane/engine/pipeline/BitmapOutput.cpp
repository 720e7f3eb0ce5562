#include "Brisane/engine/pipeline/BitmapOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tbb/parallel_for.h>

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

Image bitmapFromBuffer(const PixelBuffer& pixels, PixelDepth depth, const ColorSpace& colorSpace)
{
    const PixelRect& region = pixels.region();
    if (region.isEmpty())
        return {};
    int type = depth == PixelDepth::uint8 ? CV_8UC4 : depth == PixelDepth::uint16 ? CV_16UC4 : CV_32FC4;
    cv::Mat mat(region.height, region.width, type);
    // Rows are independent: converted in parallel (a 24-megapixel export spends most of its
    // read-back here otherwise).
    tbb::parallel_for(tbb::blocked_range<int>(region.y, region.maxY(), 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const float* src = pixels.row(y);
            int row = bitmapRowForY(region, y);
            switch (depth) {
            case PixelDepth::uint8: writeRow(src, mat.ptr<std::uint8_t>(row), region.width, 255.0f); break;
            case PixelDepth::uint16: writeRow(src, mat.ptr<std::uint16_t>(row), region.width, 65535.0f); break;
            case PixelDepth::float32:
                std::memcpy(mat.ptr<float>(row), src, sizeof(float) * 4 * std::size_t(region.width));
                break;
            }
        }
    });
    return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
}

}  // namespace brisane
