#include "Brisane/engine/HistogramService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace {

SerialQueue& histogramQueue()
{
    static SerialQueue queue(HistogramService::queueLabel);
    return queue;
}

// std::lround for 0 ≤ v < 2^31, halves away from zero, without the library call: v − trunc(v)
// is exact in v's own precision (both lie within a factor of two of each other, or trunc(v) is 0).
template <class Real>
long roundNonNegative(Real v)
{
    const long whole = long(v);
    return whole + long(v - Real(whole) >= Real(0.5));
}

std::uint8_t toByte(float v)
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return std::uint8_t(roundNonNegative(v * 255.0f));
}

struct Rgb8 {
    std::uint8_t r, g, b;
};

// What a sample of each depth is worth on the 0…1 scale: integers over their maximum, any other
// depth read as 32-bit float.
template <class Sample>
constexpr float sampleScale()
{
    if constexpr (std::is_same_v<Sample, std::uint8_t>)
        return 1.0f / 255;
    else if constexpr (std::is_same_v<Sample, std::uint16_t>)
        return 1.0f / 65535;
    else
        return 1.0f;
}

// toByte(s × scale) for every integer sample s: an opaque sRGB pixel's channels are a function of
// their own sample alone. Built once per process.
template <class Sample>
const std::vector<std::uint8_t>& byteTable()
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> bytes(std::size_t(std::numeric_limits<Sample>::max()) + 1);
        for (std::size_t s = 0; s < bytes.size(); ++s)
            bytes[s] = toByte(float(s) * sampleScale<Sample>());
        return bytes;
    }();
    return table;
}

// Every pixel's premultiplied 8-bit sRGB from its samples scaled to 0…1 (alpha 1 where absent):
// straight alpha applied, premultiplied colour unpremultiplied for the match from a named space.
class PixelConversion {
public:
    explicit PixelConversion(const Image& image, int channels)
        : alphaMode_(channels == 1 || channels == 3 ? AlphaMode::none : image.alphaMode()),
          conversion_(image.colorSpace().name().value_or(NamedColorSpace::sRGB)), srgb_(NamedColorSpace::sRGB)
    {
        const auto name = image.colorSpace().name();
        direct_ = !name || *name == NamedColorSpace::sRGB;
    }

    // sRGB, or a profile read as sRGB: no colour match.
    bool isDirect() const { return direct_; }
    bool countsAlpha() const { return alphaMode_ != AlphaMode::none; }

    Rgb8 convert(float r, float g, float b, float a) const
    {
        if (alphaMode_ == AlphaMode::none)
            a = 1;
        if (alphaMode_ == AlphaMode::premultiplied && a > 0 && a != 1) {
            r /= a;
            g /= a;
            b /= a;
        }
        if (!direct_) {
            Rgba p = srgb_.fromWorking(conversion_.toWorking(Rgba{r, g, b, a}));
            r = p.r;
            g = p.g;
            b = p.b;
        }
        float alpha = alphaMode_ == AlphaMode::none ? 1.0f : std::clamp(a, 0.0f, 1.0f);
        return {toByte(r * alpha), toByte(g * alpha), toByte(b * alpha)};
    }

private:
    AlphaMode alphaMode_;
    WorkingSpaceConversion conversion_;
    WorkingSpaceConversion srgb_;
    bool direct_ = true;
};

// The nearest source index of each of `samples` positions spread over `extent`,
// floor((i + 0.5) · extent / samples) at most extent − 1, times `stride`.
std::vector<int> samplePositions(long extent, long samples, int stride)
{
    std::vector<int> positions(static_cast<std::size_t>(samples));
    for (long i = 0; i < samples; ++i)
        positions[std::size_t(i)] =
            int(std::min(extent - 1, long(std::floor((double(i) + 0.5) * double(extent) / double(samples))))) * stride;
    return positions;
}

// 0.2126 · v, 0.7152 · v and 0.0722 · v for every byte v, so that a pixel's luminance is the same
// sum of the same three products.
struct LuminanceWeights {
    std::array<double, 256> red{}, green{}, blue{};

    LuminanceWeights()
    {
        for (int v = 0; v < 256; ++v) {
            red[std::size_t(v)] = 0.2126 * v;
            green[std::size_t(v)] = 0.7152 * v;
            blue[std::size_t(v)] = 0.0722 * v;
        }
    }
};

const LuminanceWeights& luminanceWeights()
{
    static const LuminanceWeights weights;
    return weights;
}

// The bins of the sampled pixels, then added into a HistogramData. Held apart from the clip
// counts, which the counting loop keeps in registers.
struct Bins {
    std::array<std::uint32_t, 256> red{}, green{}, blue{}, luminance{};

    void add(Rgb8 p, const LuminanceWeights& weights)
    {
        ++red[p.r];
        ++green[p.g];
        ++blue[p.b];
        const double y = weights.red[p.r] + weights.green[p.g] + weights.blue[p.b];
        ++luminance[std::size_t(std::min(roundNonNegative(y), 255L))];
    }
};

// Per byte value: 1 when it is 0 (a clipped shadow), 2 when it is 255 (a clipped highlight).
constexpr std::array<std::uint8_t, 256> clipFlags = [] {
    std::array<std::uint8_t, 256> flags{};
    flags[0] = 1;
    flags[255] = 2;
    return flags;
}();

struct Counts {
    Bins bins;
    std::int64_t shadows = 0, highlights = 0;
};

// Counts the sampled pixels of a mat of `Sample`s with `Channels` interleaved channels: grey
// (and alpha) or RGB (and alpha). `columns` holds each sampled column's first sample index.
template <class Sample, int Channels>
void countPixels(const cv::Mat& mat, const std::vector<int>& rows, const std::vector<int>& columns,
                 const PixelConversion& conversion, Counts& counts)
{
    constexpr bool grey = Channels <= 2;
    constexpr int alphaIndex = Channels == 2 || Channels == 4 ? Channels - 1 : -1;
    constexpr float scale = sampleScale<Sample>();
    const std::uint8_t* bytes = nullptr;
    if constexpr (!std::is_same_v<Sample, float>)
        bytes = byteTable<Sample>().data();
    auto toByteOfSample = [bytes](Sample s) {
        if constexpr (std::is_same_v<Sample, float>)
            return toByte(s);
        else
            return bytes[s];
    };
    // A pixel is its own samples rounded to bytes when no colour match is needed and it has no
    // alpha that counts, or an alpha sample that reads as exactly 1 (only the maximum can).
    const bool direct = conversion.isDirect();
    const bool alphaCounts = alphaIndex >= 0 && conversion.countsAlpha();
    constexpr Sample opaque = std::is_same_v<Sample, float> ? Sample(1) : std::numeric_limits<Sample>::max();
    const bool opaqueReadsAsOne = float(opaque) * scale == 1.0f;
    const LuminanceWeights& weights = luminanceWeights();
    std::int64_t shadows = 0, highlights = 0;
    for (int row : rows) {
        const Sample* line = mat.ptr<Sample>(row);
        for (int column : columns) {
            const Sample* pixel = line + column;
            Rgb8 p;
            if (direct && (!alphaCounts || (opaqueReadsAsOne && pixel[std::max(alphaIndex, 0)] == opaque))) {
                const std::uint8_t first = toByteOfSample(pixel[0]);
                p = grey ? Rgb8{first, first, first} : Rgb8{first, toByteOfSample(pixel[1]), toByteOfSample(pixel[2])};
            } else {
                const float a = alphaIndex < 0 ? 1.0f : float(pixel[std::max(alphaIndex, 0)]) * scale;
                const float first = float(pixel[0]) * scale;
                p = grey ? conversion.convert(first, first, first, a)
                         : conversion.convert(first, float(pixel[1]) * scale, float(pixel[2]) * scale, a);
            }
            counts.bins.add(p, weights);
            const unsigned clipped = clipFlags[p.r] | clipFlags[p.g] | clipFlags[p.b];
            shadows += clipped & 1u;
            highlights += clipped >> 1;
        }
    }
    counts.shadows = shadows;
    counts.highlights = highlights;
}

template <class Sample>
void countPixels(const cv::Mat& mat, const std::vector<int>& rows, const std::vector<int>& columns,
                 const PixelConversion& conversion, Counts& counts)
{
    switch (mat.channels()) {
    case 1: countPixels<Sample, 1>(mat, rows, columns, conversion, counts); break;
    case 2: countPixels<Sample, 2>(mat, rows, columns, conversion, counts); break;
    case 3: countPixels<Sample, 3>(mat, rows, columns, conversion, counts); break;
    default: countPixels<Sample, 4>(mat, rows, columns, conversion, counts); break;
    }
}

HistogramData histogramOf(const Counts& counts, std::int64_t sampleCount)
{
    HistogramData data;
    for (int v = 0; v < HistogramData::binCount; ++v) {
        data.red[std::size_t(v)] = counts.bins.red[std::size_t(v)];
        data.green[std::size_t(v)] = counts.bins.green[std::size_t(v)];
        data.blue[std::size_t(v)] = counts.bins.blue[std::size_t(v)];
        data.luminance[std::size_t(v)] = counts.bins.luminance[std::size_t(v)];
    }
    data.clippedShadows = counts.shadows;
    data.clippedHighlights = counts.highlights;
    data.sampleCount = sampleCount;
    return data;
}

}  // namespace

std::optional<HistogramData> HistogramService::compute(const Image& image)
{
    try {
        return histogramQueue().sync([image] { return computeNow(image); });
    } catch (...) {
        return std::nullopt;
    }
}

// One thread, on purpose: the histogram follows every published preview while the next edit
// renders on all processors. The sampled rows and columns are worked out once; an opaque sRGB
// pixel (the engine's previews) is three table lookups, anything else the full conversion.
std::optional<HistogramData> HistogramService::computeNow(const Image& image)
{
    try {
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return std::nullopt;
        const long W = image.width(), H = image.height();
        const double scale = std::min(1024.0 / double(std::max(W, H)), 1.0);
        const long w = std::max(long(std::trunc(scale * double(W))), 8L);
        const long h = std::max(long(std::trunc(scale * double(H))), 8L);
        const cv::Mat& mat = imagePixels(image);
        const std::vector<int> rows = samplePositions(H, h, 1);
        const std::vector<int> columns = samplePositions(W, w, mat.channels());
        const PixelConversion conversion(image, mat.channels());
        Counts counts;
        switch (mat.depth()) {
        case CV_8U: countPixels<std::uint8_t>(mat, rows, columns, conversion, counts); break;
        case CV_16U: countPixels<std::uint16_t>(mat, rows, columns, conversion, counts); break;
        default: countPixels<float>(mat, rows, columns, conversion, counts); break;
        }
        return histogramOf(counts, w * h);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace brisane
