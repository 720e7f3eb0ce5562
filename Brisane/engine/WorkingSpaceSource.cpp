#include "Brisane/engine/WorkingSpaceSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <tbb/parallel_for.h>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LittleCms.h"
#include "Brisane/platform/OnceIsolated.h"

namespace brisane {

namespace {

// (r, g, b) replaced by M · (r, g, b) for a row-major 3 × 3 matrix.
inline void multiplyBy3x3(const float* m, float& r, float& g, float& b)
{
    const float x = m[0] * r + m[1] * g + m[2] * b;
    const float y = m[3] * r + m[4] * g + m[5] * b;
    const float z = m[6] * r + m[7] * g + m[8] * b;
    r = x;
    g = y;
    b = z;
}

// Little CMS handles, closed when the last user lets go. A transform made with
// cmsFLAGS_NOCACHE may be used from several threads at once.
using Transform = std::shared_ptr<void>;

struct IccConversion {
    Transform transform;
    bool gray = false;  // the ICC side has one channel
};

// A float transform between an ICC profile and linear sRGB, in either direction.
std::optional<IccConversion> iccConversion(const std::vector<std::uint8_t>& bytes, bool intoWorkingSpace)
{
    auto made = lcms::linearSRGBTransform(bytes, intoWorkingSpace);
    if (!made)
        return std::nullopt;
    return IccConversion{Transform(std::move(made->transform)), made->gray};
}

// Matches straight colour from an ICC profile into the working space, a row at a time.
class IccToWorkingNode final : public PointNode {
public:
    IccToWorkingNode(RenderImage input, IccConversion conversion)
        : PointNode({input}, input.extent()), conversion_(std::move(conversion))
    {
    }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const int width = out.region.width;
        std::vector<float> in(std::size_t(width) * 3), matched(std::size_t(width) * 3);
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* src = inputs[0].row(y);
            float* dst = out.row(y);
            const int components = conversion_.gray ? 1 : 3;
            for (int i = 0; i < width; ++i) {
                const float a = src[4 * i + 3];
                for (int c = 0; c < components; ++c)
                    in[std::size_t(components * i + c)] = a > 0 ? src[4 * i + c] / a : 0.0f;
            }
            cmsDoTransform(conversion_.transform.get(), in.data(), matched.data(), cmsUInt32Number(width));
            for (int i = 0; i < width; ++i) {
                const float a = src[4 * i + 3];
                for (int c = 0; c < 3; ++c)
                    dst[4 * i + c] = matched[std::size_t(3 * i + c)] * a;
                dst[4 * i + 3] = a;
            }
        }
    }

private:
    IccConversion conversion_;
};

// How the samples of an 8- or 16-bit source become working-space values: per channel a table
// from code to linear value (the three may be one), the same curves as functions for the
// unpremultiplied values of partly transparent pixels, and the matrix from the source's linear
// primaries to the working ones (none when they are the working ones, or for grey).
struct SourceDecoding {
    std::array<std::shared_ptr<const std::vector<float>>, 3> tables;
    std::function<float(int channel, float encoded)> decode;
    std::optional<Matrix3> toWorking;
    // An ICC profile's own curves, owned by `profile`.
    std::shared_ptr<const void> profile;
    std::array<cmsToneCurve*, 3> curves{};
};

// The curve's values at every code, on the processors (a 16-bit table is 65536 evaluations of
// the curve, which one thread would take milliseconds for). `curve` is called concurrently.
std::shared_ptr<const std::vector<float>> tableOf(int maximum, const std::function<double(double)>& curve)
{
    auto table = std::make_shared<std::vector<float>>(std::size_t(maximum) + 1);
    tbb::parallel_for(tbb::blocked_range<int>(0, maximum + 1, 4096), [&](const tbb::blocked_range<int>& codes) {
        for (int code = codes.begin(); code != codes.end(); ++code)
            (*table)[std::size_t(code)] = float(curve(double(code) / maximum));
    });
    return table;
}

enum class Transfer { linear, srgb, gamma22 };

double decodeNamed(Transfer transfer, double encoded)
{
    switch (transfer) {
    case Transfer::srgb: return colorspace::srgbDecode(encoded);
    case Transfer::gamma22: return std::copysign(std::pow(std::fabs(encoded), 2.2), encoded);
    case Transfer::linear: break;
    }
    return encoded;
}

// The table of a named curve at a depth, built at its first use.
const std::shared_ptr<const std::vector<float>>& namedTable(Transfer transfer, int maximum)
{
    static std::once_flag built[3][2];
    static std::shared_ptr<const std::vector<float>> tables[3][2];
    const auto curve = std::size_t(transfer);
    const std::size_t depth = maximum == 255 ? 0 : 1;
    onceIsolated(built[curve][depth], [&] {
        tables[curve][depth] = tableOf(maximum, [transfer](double v) { return decodeNamed(transfer, v); });
    });
    return tables[curve][depth];
}

std::optional<SourceDecoding> namedDecoding(NamedColorSpace space, int maximum)
{
    Transfer transfer = Transfer::linear;
    std::optional<Matrix3> matrix;
    switch (space) {
    case NamedColorSpace::sRGB: transfer = Transfer::srgb; break;
    case NamedColorSpace::linearSRGB: break;
    case NamedColorSpace::displayP3:
        transfer = Transfer::srgb;
        matrix = colorspace::conversionMatrix(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB);
        break;
    case NamedColorSpace::linearDisplayP3:
        matrix = colorspace::conversionMatrix(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB);
        break;
    case NamedColorSpace::grayGamma22: transfer = Transfer::gamma22; break;
    case NamedColorSpace::linearGray: break;
    }
    const auto& table = namedTable(transfer, maximum);
    return SourceDecoding{{table, table, table},
                          [transfer](int, float encoded) { return float(decodeNamed(transfer, double(encoded))); },
                          matrix,
                          {},
                          {}};
}

// A matrix-shaper (or grey) ICC profile taken apart: its tone curves sampled into tables and
// its colorants turned into the matrix to the working primaries, found by running the three
// unit colours of a linearised copy of the profile through Little CMS. Other profiles (lookup
// tables) give nothing and are matched pixel by pixel.
std::optional<SourceDecoding> iccDecoding(const std::vector<std::uint8_t>& bytes, bool gray, int maximum)
{
    std::shared_ptr<void> icc = lcms::openProfile(bytes);
    if (!icc)
        return std::nullopt;
    const cmsColorSpaceSignature signature = cmsGetColorSpace(icc.get());
    if (gray != (signature == cmsSigGrayData) || (!gray && signature != cmsSigRgbData))
        return std::nullopt;

    std::array<cmsToneCurve*, 3> curves{};
    if (gray) {
        auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(icc.get(), cmsSigGrayTRCTag));
        if (!curve)
            return std::nullopt;
        curves = {curve, curve, curve};
    } else {
        if (!cmsIsMatrixShaper(icc.get()))
            return std::nullopt;
        const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            curves[std::size_t(c)] = static_cast<cmsToneCurve*>(cmsReadTag(icc.get(), tags[c]));
            if (!curves[std::size_t(c)])
                return std::nullopt;
        }
    }

    SourceDecoding decoding;
    for (int c = 0; c < 3; ++c) {
        cmsToneCurve* curve = curves[std::size_t(c)];
        decoding.tables[std::size_t(c)] =
            (c > 0 && curve == curves[std::size_t(c - 1)])
                ? decoding.tables[std::size_t(c - 1)]
                : tableOf(maximum, [curve](double v) { return double(cmsEvalToneCurveFloat(curve, float(v))); });
    }
    // The curves belong to the profile, which the decoding keeps open.
    decoding.decode = [icc, curves](int channel, float encoded) {
        return cmsEvalToneCurveFloat(curves[std::size_t(channel)], encoded);
    };
    decoding.profile = icc;
    decoding.curves = curves;
    if (gray)
        return decoding;

    // A copy of the profile with straight-line curves: its transform to linear sRGB is the matrix.
    lcms::Profile linear(cmsCreateProfilePlaceholder(nullptr));
    lcms::Profile working = lcms::namedProfile(NamedColorSpace::linearSRGB);
    if (!linear || !working)
        return std::nullopt;
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    cmsSetDeviceClass(linear.get(), cmsSigDisplayClass);
    cmsSetColorSpace(linear.get(), cmsSigRgbData);
    cmsSetPCS(linear.get(), cmsSigXYZData);
    bool written = cmsWriteTag(linear.get(), cmsSigRedTRCTag, identity)
                   && cmsLinkTag(linear.get(), cmsSigGreenTRCTag, cmsSigRedTRCTag)
                   && cmsLinkTag(linear.get(), cmsSigBlueTRCTag, cmsSigRedTRCTag);
    cmsFreeToneCurve(identity);
    const cmsTagSignature colorants[4] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
                                          cmsSigMediaWhitePointTag};
    for (cmsTagSignature tag : colorants) {
        void* value = cmsReadTag(icc.get(), tag);
        written = written && (value ? cmsWriteTag(linear.get(), tag, value) : tag == cmsSigMediaWhitePointTag);
    }
    if (!written)
        return std::nullopt;
    lcms::Transform transform(cmsCreateTransform(linear.get(), TYPE_RGB_FLT, working.get(), TYPE_RGB_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return std::nullopt;
    const float units[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float columns[9] = {};
    cmsDoTransform(transform.get(), units, columns, 3);
    Matrix3 matrix;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const float value = columns[3 * column + row];
            if (!std::isfinite(value))
                return std::nullopt;
            matrix.m[std::size_t(3 * row + column)] = value;
        }
    decoding.toWorking = matrix;
    return decoding;
}

// An 8- or 16-bit bitmap read straight into the working space: each sample decoded by table,
// carried to the working primaries by a matrix, grey spread to red, green and blue, then
// premultiplied. The same colours as reading the bitmap and colour-matching it on straight
// colour, at the cost of a lookup per sample; only a partly transparent pixel of a
// premultiplied bitmap is unpremultiplied and decoded by formula.
class DecodedSourceNode final : public PointNode {
public:
    DecodedSourceNode(const Image& bitmap, SourceDecoding decoding)
        : PointNode({}, PixelRect{0, 0, bitmap.width(), bitmap.height()}), bitmap_(bitmap), decoding_(std::move(decoding))
    {
        if (decoding_.toWorking) {
            for (std::size_t i = 0; i < 9; ++i)
                matrix_[i] = float(decoding_.toWorking->m[i]);
            hasMatrix_ = true;
        }
        const int channels = bitmap.channels();
        alphaMode_ = (channels == 2 || channels == 4) ? bitmap.alphaMode() : AlphaMode::none;
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        const cv::Mat& mat = imagePixels(bitmap_);
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const int row = mat.rows - 1 - y;
            if (mat.depth() == CV_8U)
                readRow(mat.ptr<std::uint8_t>(row), mat.channels(), 255, out.region.x, out.region.width, out.row(y));
            else
                readRow(mat.ptr<std::uint16_t>(row), mat.channels(), 65535, out.region.x, out.region.width, out.row(y));
        }
    }

private:
    template <typename Sample>
    void readRow(const Sample* src, int channels, int maximum, int x0, int count, float* dst) const
    {
        const float* red = decoding_.tables[0]->data();
        const float* green = decoding_.tables[1]->data();
        const float* blue = decoding_.tables[2]->data();
        const bool colour = channels >= 3;
        const int alphaIndex = channels == 2 ? 1 : 3;
        const float scale = 1.0f / float(maximum);
        src += std::ptrdiff_t(x0) * channels;
        if (alphaMode_ == AlphaMode::none && colour) {
            // The common scan: opaque colour, every pixel through the three tables (and the
            // matrix), alpha the same for all; the loop holds its tables and factors in registers.
            const float a = float(maximum) * scale;
            if (hasMatrix_)
                readOpaqueRow<true>(src, channels, count, dst, red, green, blue, a, matrix_);
            else
                readOpaqueRow<false>(src, channels, count, dst, red, green, blue, a, matrix_);
            return;
        }
        for (int i = 0; i < count; ++i, src += channels, dst += 4) {
            float r, g, b, a = 1;
            const int alphaCode = alphaMode_ == AlphaMode::none ? maximum : int(src[alphaIndex]);
            if (alphaCode == maximum || alphaMode_ == AlphaMode::straight) {
                r = red[src[0]];
                g = colour ? green[src[1]] : r;
                b = colour ? blue[src[2]] : r;
                a = float(alphaCode) * scale;
            } else if (alphaCode == 0) {
                r = g = b = 0;
                a = 0;
            } else {
                a = float(alphaCode) * scale;
                const float inverse = scale / a;
                r = decoding_.decode(0, float(src[0]) * inverse);
                g = colour ? decoding_.decode(1, float(src[1]) * inverse) : r;
                b = colour ? decoding_.decode(2, float(src[2]) * inverse) : r;
            }
            if (hasMatrix_)
                storeWorkingPixel<true>(dst, r, g, b, a, matrix_.data());
            else
                storeWorkingPixel<false>(dst, r, g, b, a, matrix_.data());
        }
    }

    // The loop above for opaque colour pixels, with the same operations.
    template <bool Matrix, typename Sample>
    static void readOpaqueRow(const Sample* src, int channels, int count, float* dst, const float* red,
                              const float* green, const float* blue, float a, const std::array<float, 9>& matrix)
    {
        const std::array<float, 9> m = matrix;  // a local copy: the output's stores cannot change it
        for (int i = 0; i < count; ++i, src += channels, dst += 4)
            storeWorkingPixel<Matrix>(dst, red[src[0]], green[src[1]], blue[src[2]], a, m.data());
    }

    // A decoded pixel into the working space (through `m` when Matrix), premultiplied by `a`.
    template <bool Matrix>
    static void storeWorkingPixel(float* dst, float r, float g, float b, float a, const float* m)
    {
        if constexpr (Matrix)
            multiplyBy3x3(m, r, g, b);
        dst[0] = r * a;
        dst[1] = g * a;
        dst[2] = b * a;
        dst[3] = a;
    }

    Image bitmap_;
    SourceDecoding decoding_;
    AlphaMode alphaMode_ = AlphaMode::none;
    std::array<float, 9> matrix_{};
    bool hasMatrix_ = false;
};

// The ICC decodings made lately, by the profile's bytes: a preview of the same scan reuses its
// tables instead of sampling the curves again. A handful is plenty (one per open frame).
std::optional<SourceDecoding> cachedIccDecoding(const ColorSpace& space, bool gray, int maximum)
{
    struct Entry {
        ColorSpace space;  // keeps the bytes the key points at alive
        bool gray;
        int maximum;
        std::optional<SourceDecoding> decoding;
    };
    static std::mutex mutex;
    static std::vector<Entry> entries;
    const std::vector<std::uint8_t>* bytes = space.iccProfile();
    {
        std::lock_guard lock(mutex);
        for (const Entry& entry : entries)
            if (entry.space.iccProfile() == bytes && entry.gray == gray && entry.maximum == maximum)
                return entry.decoding;
    }
    std::optional<SourceDecoding> decoding = iccDecoding(*bytes, gray, maximum);
    std::lock_guard lock(mutex);
    if (entries.size() >= 8)
        entries.erase(entries.begin());
    entries.push_back({space, gray, maximum, decoding});
    return decoding;
}

// The table reading of an 8- or 16-bit bitmap whose colour space (named, or a matrix-shaper or
// grey ICC profile) fits its channels.
std::optional<RenderImage> decodedSource(const Image& bitmap)
{
    if (bitmap.depth() == PixelDepth::float32)
        return std::nullopt;
    const int maximum = bitmap.depth() == PixelDepth::uint8 ? 255 : 65535;
    const bool grayPixels = bitmap.channels() <= 2;
    const ColorSpace& space = bitmap.colorSpace();
    std::optional<SourceDecoding> decoding;
    if (std::optional<NamedColorSpace> name = space.name()) {
        const bool graySpace = *name == NamedColorSpace::grayGamma22 || *name == NamedColorSpace::linearGray;
        if (graySpace == grayPixels)
            decoding = namedDecoding(*name, maximum);
    } else if (space.iccProfile()) {
        decoding = cachedIccDecoding(space, grayPixels, maximum);
    }
    if (!decoding)
        return std::nullopt;
    return RenderImage(std::make_shared<DecodedSourceNode>(bitmap, std::move(*decoding)));
}

// The way back for matrix-shaper and grey profiles: working colour to the profile's linear
// primaries by the inverse matrix (grey: the Rec. 709 luma), then each channel's reversed curve,
// sampled at linear values u² for u = i / 4096 so that the steep start of a power curve is
// sampled finely, and interpolated.
struct IccEncoding {
    std::optional<std::array<float, 9>> fromWorking;
    std::array<std::vector<float>, 3> tables;
    static constexpr int last = 4096;

    float encode(int channel, float linear) const
    {
        const float u = std::sqrt(std::clamp(linear, 0.0f, 1.0f)) * float(last);
        const int i = std::min(int(u), last - 1);
        const std::vector<float>& table = tables[std::size_t(channel)];
        return table[std::size_t(i)] + (table[std::size_t(i + 1)] - table[std::size_t(i)]) * (u - float(i));
    }
};

std::optional<IccEncoding> iccEncoding(const ColorSpace& space)
{
    const bool gray = space.model() == ColorSpace::Model::gray;
    const std::optional<SourceDecoding> decoding = cachedIccDecoding(space, gray, 65535);
    if (!decoding || !decoding->profile)
        return std::nullopt;
    IccEncoding encoding;
    if (!gray) {
        const std::optional<Matrix3> inverse = decoding->toWorking ? decoding->toWorking->inverted() : std::nullopt;
        if (!inverse)
            return std::nullopt;
        std::array<float, 9> m{};
        for (std::size_t i = 0; i < 9; ++i)
            m[i] = float(inverse->m[i]);
        encoding.fromWorking = m;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        cmsToneCurve* reversed = cmsReverseToneCurve(decoding->curves[c]);
        if (!reversed)
            return std::nullopt;
        std::vector<float>& table = encoding.tables[c];
        table.resize(IccEncoding::last + 1);
        for (int i = 0; i <= IccEncoding::last; ++i) {
            const double u = double(i) / IccEncoding::last;
            table[std::size_t(i)] = std::clamp(cmsEvalToneCurveFloat(reversed, float(u * u)), 0.0f, 1.0f);
        }
        cmsFreeToneCurve(reversed);
    }
    return encoding;
}

template <typename Sample>
Sample quantised(float value, float maximum);

template <typename Sample>
void writeEncodedRows(const PixelBuffer& pixels, const IccEncoding& encoding, cv::Mat& mat, float maximum)
{
    const PixelRect& region = pixels.region();
    tbb::parallel_for(tbb::blocked_range<int>(region.y, region.maxY(), 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const float* src = pixels.row(y);
            Sample* dst = mat.ptr<Sample>(region.maxY() - 1 - y);
            for (int i = 0; i < region.width; ++i, src += 4, dst += 4) {
                const float alpha = std::isnan(src[3]) ? 0.0f : std::clamp(src[3], 0.0f, 1.0f);
                const float inverse = src[3] > 0 ? 1.0f / src[3] : 0.0f;
                float r = src[0] * inverse, g = src[1] * inverse, b = src[2] * inverse;
                if (encoding.fromWorking) {
                    multiplyBy3x3(encoding.fromWorking->data(), r, g, b);
                } else {
                    r = g = b = luma(r, g, b);
                }
                dst[0] = quantised<Sample>(encoding.encode(0, r) * alpha, maximum);
                dst[1] = quantised<Sample>(encoding.encode(1, g) * alpha, maximum);
                dst[2] = quantised<Sample>(encoding.encode(2, b) * alpha, maximum);
                dst[3] = quantised<Sample>(alpha, maximum);
            }
        }
    });
}

template <typename Sample>
Sample quantised(float value, float maximum)
{
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return Sample(std::lround(value * maximum));
}

template <typename Sample>
void writeIccRows(const PixelBuffer& pixels, const IccConversion& conversion, cv::Mat& mat, float maximum)
{
    const PixelRect& region = pixels.region();
    const int width = region.width;
    const int components = conversion.gray ? 1 : 3;
    std::vector<float> straight(std::size_t(width) * 3), matched(std::size_t(width) * 3);
    for (int y = region.y; y < region.maxY(); ++y) {
        const float* src = pixels.row(y);
        for (int i = 0; i < width; ++i) {
            const float a = src[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                straight[std::size_t(3 * i + c)] = a > 0 ? src[4 * i + c] / a : 0.0f;
        }
        cmsDoTransform(conversion.transform.get(), straight.data(), matched.data(), cmsUInt32Number(width));
        Sample* dst = mat.ptr<Sample>(region.maxY() - 1 - y);
        for (int i = 0; i < width; ++i) {
            const float a = std::isnan(src[4 * i + 3]) ? 0.0f : std::clamp(src[4 * i + 3], 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c)
                dst[4 * i + c] = quantised<Sample>(matched[std::size_t(components * i + (conversion.gray ? 0 : c))] * a,
                                                   maximum);
            dst[4 * i + 3] = quantised<Sample>(a, maximum);
        }
    }
}

}  // namespace

RenderImage workingSpaceImage(const Image& bitmap)
{
    if (bitmap.isNull())
        return {};
    if (std::optional<RenderImage> decoded = decodedSource(bitmap))
        return *decoded;
    const ColorSpace& space = bitmap.colorSpace();
    RenderImage image = imageFromBitmap(bitmap);
    if (space.name())
        return colorMatchedToWorkingSpace(image, *space.name());
    if (const std::vector<std::uint8_t>* profile = space.iccProfile())
        if (std::optional<IccConversion> conversion = iccConversion(*profile, true))
            return RenderImage(std::make_shared<IccToWorkingNode>(image, std::move(*conversion)));
    // A profile Little CMS cannot use: the pixels are taken as sRGB, as an untagged image would be.
    return colorMatchedToWorkingSpace(image, NamedColorSpace::sRGB);
}

Image bitmapInColorSpace(const RenderContext& context, const RenderImage& image, const PixelRect& region,
                         PixelDepth depth, const ColorSpace& colorSpace)
{
    if (colorSpace.name())
        return context.createBitmap(image, region, depth, colorSpace);
    if (image.isNull() || region.isEmpty() || region.isInfinite() || !colorSpace.iccProfile())
        return {};
    if (depth != PixelDepth::float32)
        if (std::optional<IccEncoding> encoding = iccEncoding(colorSpace)) {
            const PixelBuffer pixels = context.render(image, region);
            const bool eight = depth == PixelDepth::uint8;
            cv::Mat mat(region.height, region.width, eight ? CV_8UC4 : CV_16UC4);
            if (eight)
                writeEncodedRows<std::uint8_t>(pixels, *encoding, mat, 255.0f);
            else
                writeEncodedRows<std::uint16_t>(pixels, *encoding, mat, 65535.0f);
            return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
        }
    std::optional<IccConversion> conversion = iccConversion(*colorSpace.iccProfile(), false);
    if (!conversion)
        return {};
    const PixelBuffer pixels = context.render(image, region);
    switch (depth) {
    case PixelDepth::uint8: {
        cv::Mat mat(region.height, region.width, CV_8UC4);
        writeIccRows<std::uint8_t>(pixels, *conversion, mat, 255.0f);
        return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
    }
    case PixelDepth::uint16: {
        cv::Mat mat(region.height, region.width, CV_16UC4);
        writeIccRows<std::uint16_t>(pixels, *conversion, mat, 65535.0f);
        return makeImage(std::move(mat), colorSpace, AlphaMode::premultiplied);
    }
    case PixelDepth::float32: break;
    }
    return {};
}

}  // namespace brisane
