/*
 * Converts an image into 16-bit linear samples, one requested region at a time. The constructor
 * picks one of two routes for the image's lifetime: 8- and 16-bit sRGB with at least three
 * channels is looked up in a decoding table, and other images are wrapped in a working image that
 * the engine renders per region. `read` only dispatches on that choice, and both routes write the
 * same layout, premultiplied and scaled to 0…65535. `source` wraps `read` in a callback for a
 * consumer that pulls pixels region by region.
 */
#include "app/dng/LinearSRGBPixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"

namespace quessel {

using brisane::AlphaMode;
using brisane::PixelDepth;

namespace {

std::uint16_t quantised(float linear)
{
    linear = linear > 0.0f ? (linear < 1.0f ? linear : 1.0f) : 0.0f;  // NaN goes to 0
    // The added half turns truncation into rounding: 0.5 becomes 32768. The clamp above must come
    // first, so that the largest input, 1, gives 65535.5 and truncates to 65535 instead of leaving
    // the 16-bit range.
    return static_cast<std::uint16_t>(linear * 65535.0f + 0.5f);
}

// Every encoded value of one sample depth, decoded with the sRGB curve and quantised.
std::vector<std::uint16_t> decodingTable(int levels)
{
    std::vector<std::uint16_t> table(static_cast<std::size_t>(levels));
    // Dividing by `levels - 1` puts the last code exactly at 1: 255 of 256 levels, or 65535 of
    // 65536, decodes to 65535.
    for (int value = 0; value < levels; ++value)
        table[std::size_t(value)] = static_cast<std::uint16_t>(
            std::lround(brisane::colorspace::srgbDecode(double(value) / double(levels - 1)) * 65535.0));
    return table;
}

// The first call builds both tables, whichever depth it asks for; initialisation of function-local
// statics is thread-safe, and later calls only read. Any depth but uint8 gets the 65536-entry
// table, so callers must have passed `decodesThroughTable`.
const std::vector<std::uint16_t>& decodingTable(PixelDepth depth)
{
    static const std::vector<std::uint16_t> table8 = decodingTable(256);
    static const std::vector<std::uint16_t> table16 = decodingTable(65536);
    return depth == PixelDepth::uint8 ? table8 : table16;
}

bool decodesThroughTable(const brisane::Image& image)
{
    // `convertRow` reads three colour samples from each pixel, so images with fewer channels have
    // to take the engine's route.
    return image.colorSpace().name() == brisane::NamedColorSpace::sRGB && image.channels() >= 3
        && (image.depth() == PixelDepth::uint8 || image.depth() == PixelDepth::uint16);
}

// One row of an 8- or 16-bit sRGB image. Opaque pixels take the table; a translucent one is
// decoded from its straight colour and premultiplied again.
template <typename Sample>
void convertRow(const Sample* in, int channels, AlphaMode alpha, std::int64_t count, const std::uint16_t* table,
                std::uint16_t* out, int samplesPerPixel)
{
    constexpr float maximum = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
    constexpr unsigned opaque = sizeof(Sample) == 1 ? 255u : 65535u;
    // A fourth channel in an image marked as having no alpha is skipped over, and the pixel counts
    // as opaque.
    const bool hasAlpha = alpha != AlphaMode::none && channels == 4;
    for (std::int64_t i = 0; i < count; ++i, in += channels, out += samplesPerPixel) {
        const unsigned a = hasAlpha ? in[3] : opaque;
        if (a == opaque) {
            out[0] = table[in[0]];
            out[1] = table[in[1]];
            out[2] = table[in[2]];
        } else {
            // The sRGB curve is not linear, so premultiplied samples must be divided by alpha
            // before decoding. For 8-bit premultiplied 64 with alpha 128, the straight value is
            // 0.5, which decodes to about 0.214; times the coverage of 0.502 that is stored as
            // about 7041. Alpha 0 gives black without dividing by zero, and a sample larger than
            // its alpha is limited to 1.
            const float coverage = float(a) / maximum;
            for (int c = 0; c < 3; ++c) {
                float straight = float(in[c]) / maximum;
                if (alpha == AlphaMode::premultiplied)
                    straight = a == 0 ? 0.0f : std::min(straight / coverage, 1.0f);
                out[c] = quantised(brisane::colorspace::srgbDecode(straight) * coverage);
            }
        }
        // Multiplying by 257 stretches 8-bit alpha over the full 16-bit range: 255 becomes 65535
        // and 128 becomes 32896.
        if (samplesPerPixel == 4)
            out[3] = static_cast<std::uint16_t>(sizeof(Sample) == 1 ? a * 257u : a);
    }
}

}  // namespace

// A null image gets a size of 0 by 0 and prepares neither route. The working image is built only
// when the table cannot serve.
LinearSRGBPixels::LinearSRGBPixels(const brisane::Image& image)
    : image_(image), width_(image.isNull() ? 0 : image.width()), height_(image.isNull() ? 0 : image.height()),
      throughTable_(!image.isNull() && decodesThroughTable(image))
{
    if (!image.isNull() && !throughTable_)
        working_ = brisane::workingImageFromBitmap(image);
    if (throughTable_)
        decodingTable(image.depth());  // built before the threads ask for it
}

void LinearSRGBPixels::read(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride,
                            int samplesPerPixel) const
{
    if (throughTable_)
        readThroughTable(region, out, rowStride, samplesPerPixel);
    else
        readThroughEngine(region, out, rowStride, samplesPerPixel);
}

// `rowStride` and the offset `region.x * channels` count samples, not bytes, because they are
// added to typed pointers.
void LinearSRGBPixels::readThroughTable(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride,
                                        int samplesPerPixel) const
{
    const cv::Mat& pixels = brisane::imagePixels(image_);
    const std::uint16_t* table = decodingTable(image_.depth()).data();
    const int channels = image_.channels();
    for (std::int64_t row = 0; row < region.height; ++row) {
        const int y = int(region.y + row);
        std::uint16_t* target = out + row * rowStride;
        if (image_.depth() == PixelDepth::uint8)
            convertRow(pixels.ptr<std::uint8_t>(y) + region.x * channels, channels, image_.alphaMode(), region.width,
                       table, target, samplesPerPixel);
        else
            convertRow(pixels.ptr<std::uint16_t>(y) + region.x * channels, channels, image_.alphaMode(), region.width,
                       table, target, samplesPerPixel);
    }
}

// The engine's working images are linear sRGB with premultiplied alpha already; its y axis
// grows upwards, so the image's row r is the engine's row height − 1 − r.
void LinearSRGBPixels::readThroughEngine(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride,
                                         int samplesPerPixel) const
{
    // With a height of 100, a region of 20 rows from row 10 becomes engine rows 70 to 89: the
    // rectangle starts at 100 − 10 − 20 = 70.
    const brisane::PixelRect rect{int(region.x), int(height_ - region.y - region.height), int(region.width),
                                  int(region.height)};
    const brisane::PixelBuffer rendered = brisane::render(working_, rect);
    for (std::int64_t row = 0; row < region.height; ++row) {
        // Rows are asked for by their position in the whole engine image, not within the
        // rectangle; in the example above, the region's first row is 89 and its last is 70.
        const float* in = rendered.row(int(height_ - 1 - (region.y + row)));
        std::uint16_t* target = out + row * rowStride;
        // Rendered pixels are four floats wide whatever the output holds, so with three samples
        // per pixel the alpha is stepped over.
        for (std::int64_t x = 0; x < region.width; ++x, in += 4, target += samplesPerPixel)
            for (int c = 0; c < samplesPerPixel; ++c)
                target[c] = quantised(in[c]);
    }
}

DNGPixelSource LinearSRGBPixels::source() const
{
    DNGPixelSource source;
    source.width = width_;
    source.height = height_;
    // The callback captures `this`, so the object must outlive every copy of the source and stay
    // at the same address.
    source.read = [this](const DNGPixelRegion& region, std::uint16_t* rgb, std::ptrdiff_t rowStride) {
        read(region, rgb, rowStride, 3);
    };
    return source;
}

}  // namespace quessel
