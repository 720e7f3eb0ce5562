#include "Brisane/engine/WorkingSpaceSource.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <lcms2.h>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

// Little CMS handles, closed when the last user lets go. A transform made with
// cmsFLAGS_NOCACHE may be used from several threads at once.
using Transform = std::shared_ptr<void>;

struct Profile {
    cmsHPROFILE handle = nullptr;
    explicit Profile(cmsHPROFILE h) : handle(h) {}
    ~Profile()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// Linear sRGB: the working space's primaries and white with a straight line for a curve.
cmsHPROFILE createLinearSRGBProfile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return profile;
}

struct IccConversion {
    Transform transform;
    bool gray = false;  // the ICC side has one channel
};

// A float transform between an ICC profile and linear sRGB, in either direction.
std::optional<IccConversion> iccConversion(const std::vector<std::uint8_t>& bytes, bool intoWorkingSpace)
{
    Profile icc(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    Profile working(createLinearSRGBProfile());
    if (!icc.handle || !working.handle)
        return std::nullopt;
    const cmsColorSpaceSignature signature = cmsGetColorSpace(icc.handle);
    if (signature != cmsSigRgbData && signature != cmsSigGrayData)
        return std::nullopt;
    const bool gray = signature == cmsSigGrayData;
    const cmsUInt32Number iccFormat = gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT;
    cmsHTRANSFORM t = intoWorkingSpace
                          ? cmsCreateTransform(icc.handle, iccFormat, working.handle, TYPE_RGB_FLT,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                          : cmsCreateTransform(working.handle, TYPE_RGB_FLT, icc.handle, iccFormat,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!t)
        return std::nullopt;
    return IccConversion{Transform(t, [](void* p) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(p)); }), gray};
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

// The decoded (linear) value of every code of an 8- or 16-bit sample under a transfer curve,
// built once per curve and depth.
enum class Transfer { linear, srgb, gamma22 };

const std::vector<float>& decodingTable(Transfer transfer, int maximum)
{
    auto build = [](Transfer t, int max) {
        std::vector<float> table(std::size_t(max) + 1);
        for (int code = 0; code <= max; ++code) {
            const double v = double(code) / max;
            table[std::size_t(code)] = float(t == Transfer::srgb      ? colorspace::srgbDecode(v)
                                             : t == Transfer::gamma22 ? std::pow(v, 2.2)
                                                                      : v);
        }
        return table;
    };
    static const std::vector<float> tables[3][2] = {
        {build(Transfer::linear, 255), build(Transfer::linear, 65535)},
        {build(Transfer::srgb, 255), build(Transfer::srgb, 65535)},
        {build(Transfer::gamma22, 255), build(Transfer::gamma22, 65535)},
    };
    return tables[int(transfer)][maximum == 255 ? 0 : 1];
}

// An 8- or 16-bit bitmap read straight into the working space: each sample decoded by table,
// Display P3 primaries carried to the working ones by a matrix, grey spread to red, green and
// blue, then premultiplied. The same colours as reading the bitmap and colour-matching it on
// straight colour, at the cost of a lookup per sample; only a partly transparent pixel of a
// premultiplied bitmap is unpremultiplied and decoded by formula.
class DecodedSourceNode final : public PointNode {
public:
    DecodedSourceNode(const Image& bitmap, Transfer transfer, std::optional<Matrix3> toWorking)
        : PointNode({}, PixelRect{0, 0, bitmap.width(), bitmap.height()}), bitmap_(bitmap), transfer_(transfer),
          table_(decodingTable(transfer, bitmap.depth() == PixelDepth::uint8 ? 255 : 65535))
    {
        if (toWorking) {
            for (std::size_t i = 0; i < 9; ++i)
                matrix_[i] = float(toWorking->m[i]);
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
    float decodeByFormula(float encoded) const
    {
        switch (transfer_) {
        case Transfer::srgb: return float(colorspace::srgbDecode(double(encoded)));
        case Transfer::gamma22: return float(std::copysign(std::pow(std::fabs(double(encoded)), 2.2), double(encoded)));
        case Transfer::linear: break;
        }
        return encoded;
    }

    template <typename Sample>
    void readRow(const Sample* src, int channels, int maximum, int x0, int count, float* dst) const
    {
        const float* table = table_.data();
        const bool colour = channels >= 3;
        const int alphaIndex = channels == 2 ? 1 : 3;
        const float scale = 1.0f / float(maximum);
        src += std::ptrdiff_t(x0) * channels;
        for (int i = 0; i < count; ++i, src += channels, dst += 4) {
            float r, g, b, a = 1;
            const int alphaCode = alphaMode_ == AlphaMode::none ? maximum : int(src[alphaIndex]);
            if (alphaCode == maximum || alphaMode_ == AlphaMode::straight) {
                r = table[src[0]];
                g = colour ? table[src[1]] : r;
                b = colour ? table[src[2]] : r;
                a = float(alphaCode) * scale;
            } else if (alphaCode == 0) {
                r = g = b = 0;
                a = 0;
            } else {
                a = float(alphaCode) * scale;
                const float inverse = 1.0f / a;
                r = decodeByFormula(float(src[0]) * scale * inverse);
                g = colour ? decodeByFormula(float(src[1]) * scale * inverse) : r;
                b = colour ? decodeByFormula(float(src[2]) * scale * inverse) : r;
            }
            if (hasMatrix_) {
                const float* m = matrix_.data();
                const float wr = m[0] * r + m[1] * g + m[2] * b;
                const float wg = m[3] * r + m[4] * g + m[5] * b;
                const float wb = m[6] * r + m[7] * g + m[8] * b;
                r = wr;
                g = wg;
                b = wb;
            }
            dst[0] = r * a;
            dst[1] = g * a;
            dst[2] = b * a;
            dst[3] = a;
        }
    }

    Image bitmap_;
    Transfer transfer_;
    const std::vector<float>& table_;
    AlphaMode alphaMode_ = AlphaMode::none;
    std::array<float, 9> matrix_{};
    bool hasMatrix_ = false;
};

// The table reading of an 8- or 16-bit bitmap in a named space whose colour model fits its
// channels.
std::optional<RenderImage> decodedSource(const Image& bitmap, NamedColorSpace space)
{
    if (bitmap.depth() == PixelDepth::float32)
        return std::nullopt;
    const bool gray = space == NamedColorSpace::grayGamma22 || space == NamedColorSpace::linearGray;
    if (gray != (bitmap.channels() <= 2))
        return std::nullopt;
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
    return RenderImage(std::make_shared<DecodedSourceNode>(bitmap, transfer, matrix));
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
    const ColorSpace& space = bitmap.colorSpace();
    if (space.name())
        if (std::optional<RenderImage> decoded = decodedSource(bitmap, *space.name()))
            return *decoded;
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
