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
    RenderImage image = imageFromBitmap(bitmap);
    const ColorSpace& space = bitmap.colorSpace();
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
