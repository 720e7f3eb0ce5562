#include "Brisane/engine/pipeline/BitmapOutput.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include <tbb/parallel_for.h>

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/LanePointStage.h"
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

namespace {

// The 8-bit code of an opaque pixel's channel in an sRGB bitmap, found from its working-space
// value without the float curve: the colour match into sRGB (straight colour, the curve by
// table, FastPower.h) followed by the 8-bit write gives every channel of an opaque pixel a code
// that never falls as its linear value rises, so the code is the number of thresholds at or
// below the value. The thresholds are the least values of each code, found once by bisection
// on the float bits through the curve and the write themselves (positive floats order as their
// bits do). A value is placed by its bits: its bucket (128 per octave) names the code at the
// bucket's start, and one comparison with the next threshold finishes it (the codes are at
// least two buckets apart). Negative values and NaN give 0, as the write's clamp does.
class SrgbByteCodes {
public:
    SrgbByteCodes()
    {
        thresholds_[0] = 0;
        for (int code = 1; code <= 255; ++code)
            thresholds_[std::size_t(code)] = leastBitsOf(code);
        thresholds_[256] = ~std::uint32_t(0);
        firstBucket_ = thresholds_[1] >> bucketShift;
        const std::uint32_t lastBucket = (thresholds_[255] - 1) >> bucketShift;
        bucketCodes_.resize(lastBucket - firstBucket_ + 1);
        std::uint32_t code = 0;
        for (std::uint32_t bucket = firstBucket_; bucket <= lastBucket; ++bucket) {
            while (thresholds_[code + 1] <= bucket << bucketShift)
                ++code;
            bucketCodes_[bucket - firstBucket_] = std::uint8_t(code);
        }
    }

    std::uint8_t operator()(float linear) const
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(linear);
        if (bits < thresholds_[1] || bits > infinityBits)  // below the first code, negative or NaN
            return 0;
        if (bits >= thresholds_[255])
            return 255;
        std::uint32_t code = bucketCodes_[(bits >> bucketShift) - firstBucket_];
        code += bits >= thresholds_[code + 1];  // without a branch: values near a threshold are common
        while (bits >= thresholds_[code + 1])  // never taken: the codes are sparser than the buckets
            ++code;
        return std::uint8_t(code);
    }

    // The code as the colour match and the 8-bit write give it.
    static int referenceCode(float linear)
    {
        const float encoded = transfer::srgbEncode(linear, transfer::detail::encodePower());
        const float pixel[4] = {encoded, encoded, encoded, 1};
        return quantised(pixel, Float4{255, 255, 255, 255})[0];
    }

private:
    static constexpr int bucketShift = 16;  // 23 mantissa bits, 7 kept: 128 buckets per octave
    static constexpr std::uint32_t infinityBits = 0x7f800000u;

    // The bits of the least non-negative value whose code is `code` or more.
    static std::uint32_t leastBitsOf(int code)
    {
        std::uint32_t below = 0, atOrAbove = infinityBits;  // code(0) = 0, code(∞) = 255
        while (atOrAbove - below > 1) {
            const std::uint32_t middle = below + (atOrAbove - below) / 2;
            if (referenceCode(std::bit_cast<float>(middle)) >= code)
                atOrAbove = middle;
            else
                below = middle;
        }
        return atOrAbove;
    }

    std::array<std::uint32_t, 257> thresholds_{};
    std::uint32_t firstBucket_ = 0;
    std::vector<std::uint8_t> bucketCodes_;
};

const SrgbByteCodes& srgbByteCodes()
{
    static const SrgbByteCodes codes;
    return codes;
}

// A pixel that is not opaque takes the general way: straight colour, the curve, premultiplied
// again, written as 8 bits (the colour match's steps on one pixel, with the bits of its four-pixel
// form).
void writeSrgbBytePixel(const float* working, std::uint8_t* out)
{
    const FastPower& power = transfer::detail::encodePower();
    lanes::Colour<float> p = lanes::unpremultipliedColour(lanes::loadPixel(working));
    p = lanes::premultipliedColour(lanes::Colour<float>{transfer::srgbEncode(p.r, power), transfer::srgbEncode(p.g, power),
                                                        transfer::srgbEncode(p.b, power), p.a});
    const float matched[4] = {p.r, p.g, p.b, p.a};
    const Int4 rounded = quantised(matched, Float4{255, 255, 255, 255});
    for (int c = 0; c < 4; ++c)
        out[c] = std::uint8_t(rounded[c]);
}

void writeSrgbByteBand(const ConstBand& band, const PixelRect& region, cv::Mat& mat)
{
    const SrgbByteCodes& codes = srgbByteCodes();
    const int x = band.region.x - region.x;
    for (int y = band.region.y; y < band.region.maxY(); ++y) {
        const float* src = band.row(y);
        std::uint8_t* dst = mat.ptr<std::uint8_t>(bitmapRowForY(region, y)) + 4 * x;
        for (int i = 0; i < band.region.width; ++i, src += 4, dst += 4) {
            if (src[3] == 1.0f) {
                const std::uint8_t pixel[4] = {codes(src[0]), codes(src[1]), codes(src[2]), 255};
                std::memcpy(dst, pixel, 4);
            } else {
                writeSrgbBytePixel(src, dst);
            }
        }
    }
}

}  // namespace

Image renderedSrgbByteBitmap(const RenderImage& image, const PixelRect& region, const ColorSpace& colorSpace,
                             const RenderSettings& settings)
{
    if (region.isEmpty())
        return {};
    cv::Mat mat = bitmapMat(region, PixelDepth::uint8);
    renderBands(image, region, settings, [&](const ConstBand& band) { writeSrgbByteBand(band, region, mat); });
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
