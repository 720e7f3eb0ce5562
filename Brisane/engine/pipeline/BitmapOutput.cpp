#include "Brisane/engine/pipeline/BitmapOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include <tbb/parallel_for.h>

#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

// Rounding of a clamped, non-negative value to nearest with halves up: the same integer as
// lround, without the library call (x − trunc(x) is exact in float for these magnitudes):
// whole = trunc(x), plus one where x − whole ≥ 0.5.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// One pixel's four samples at once, with the same results as the scalar steps (clamp with NaN
// as 0, scale, round halves up): a comparison false for NaN sends it to 0, and the rounding is
// the one above, lane by lane (a true comparison is −1).
inline Int4 quantised(const float* src, Float4 scale)
{
    const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}, half = {0.5f, 0.5f, 0.5f, 0.5f};
    Float4 v;
    std::memcpy(&v, src, sizeof v);
    v = v > zero ? v : zero;
    v = v < one ? v : one;
    v *= scale;
    const Int4 whole = __builtin_convertvector(v, Int4);
    const Int4 up = (v - __builtin_convertvector(whole, Float4)) >= half;
    return whole - up;
}

// Two pixels at a time, packed into integers with SSE2's saturating packs (the values are in
// range already; 16-bit samples are offset by 32768 to pass the signed pack). Callgrind, the
// default 600 × 400 preview: 80 instructions per pixel in a scalar loop, 44 quantising four
// samples at once and storing them one by one, 20 packed.
template <typename Sample>
void writeRow(const float* src, Sample* dst, int count, float maximum)
{
    const Float4 scale = {maximum, maximum, maximum, maximum};
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i a = __m128i(quantised(src + 4 * i, scale));
        const __m128i b = __m128i(quantised(src + 4 * i + 4, scale));
        if constexpr (sizeof(Sample) == 1) {
            const __m128i words = _mm_packs_epi32(a, b);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(words, words));
        } else {
            const __m128i offset = _mm_set1_epi32(32768);
            const __m128i words = _mm_packs_epi32(_mm_sub_epi32(a, offset), _mm_sub_epi32(b, offset));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_xor_si128(words, _mm_set1_epi16(short(0x8000))));
        }
    }
    for (; i < count; ++i) {
        const Int4 rounded = quantised(src + 4 * i, scale);
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] = Sample(rounded[c]);
    }
}

}  // namespace

int bitmapRowForY(const PixelRect& region, int y)
{
    return region.maxY() - 1 - y;
}

namespace {

// Written once by the render's bands, every row: on huge pages from 2 MB on, possibly a freed
// bitmap's block of the same size. The 69 MB bitmap of an 8.6-megapixel export is 17 000 small
// pages, whose first touch (some 20 µs each on a virtual machine) cost more than writing the rows.
cv::Mat bitmapMat(const PixelRect& region, PixelDepth depth)
{
    int type = depth == PixelDepth::uint8 ? CV_8UC4 : depth == PixelDepth::uint16 ? CV_16UC4 : CV_32FC4;
    return allocateLargeMatToOverwrite(region.height, region.width, type, hugePageSize);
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
