#include "Brisane/analysis/AnalysisSource.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LittleCms.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

RasterSize analysisRasterSize(int sourceWidth, int sourceHeight, double longEdge, int minimumSide)
{
    const double scale = std::min(longEdge / static_cast<double>(std::max(sourceWidth, sourceHeight)), 1.0);
    auto side = [&](int length) {
        int scaled = static_cast<int>(scale * static_cast<double>(length));
        return scaled <= minimumSide ? minimumSide : scaled;
    };
    return {side(sourceWidth), side(sourceHeight)};
}

namespace {

bool isGraySpace(NamedColorSpace name)
{
    return name == NamedColorSpace::grayGamma22 || name == NamedColorSpace::linearGray;
}

double decodeNamed(NamedColorSpace name, double v)
{
    switch (name) {
    case NamedColorSpace::sRGB:
    case NamedColorSpace::displayP3: return colorspace::srgbDecode(v);
    case NamedColorSpace::grayGamma22: return std::copysign(std::pow(std::fabs(v), 2.2), v);
    case NamedColorSpace::linearSRGB:
    case NamedColorSpace::linearDisplayP3:
    case NamedColorSpace::linearGray: return v;
    }
    return v;
}

NamedColorSpace linearPrimaries(NamedColorSpace name)
{
    switch (name) {
    case NamedColorSpace::displayP3:
    case NamedColorSpace::linearDisplayP3: return NamedColorSpace::linearDisplayP3;
    default: return NamedColorSpace::linearSRGB;
    }
}

// Colour matching of straight (not premultiplied) colour, in place: `pixels` holds `count`
// values of `channels` (1 gray, 3 RGB) components; `out` receives RGB encoded in `target`.
// False when the source's profile cannot be used.
bool colorMatch(const ColorSpace& source, const std::vector<float>& pixels, int channels, std::size_t count,
                NamedColorSpace target, std::vector<double>& out)
{
    out.resize(count * 3);
    if (const std::vector<std::uint8_t>* icc = source.iccProfile()) {
        lcms::Profile from = lcms::openProfile(*icc);
        lcms::Profile to = lcms::namedProfile(target);
        if (!from || !to)
            return false;
        const cmsColorSpaceSignature signature = cmsGetColorSpace(from.get());
        const bool gray = signature == cmsSigGrayData;
        if (!gray && signature != cmsSigRgbData)
            return false;
        if (gray != (channels == 1)) {
            // A gray profile on RGB pixels or the reverse: the decoder never pairs them.
            return false;
        }
        lcms::Transform transform(cmsCreateTransform(from.get(), gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT, to.get(),
                                                     TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
        if (!transform)
            return false;
        std::vector<float> matched(count * 3);
        cmsDoTransform(transform.get(), pixels.data(), matched.data(), static_cast<cmsUInt32Number>(count));
        for (std::size_t i = 0; i < count * 3; ++i)
            out[i] = matched[i];
        return true;
    }
    const NamedColorSpace name = source.name().value_or(NamedColorSpace::sRGB);
    const NamedColorSpace targetLinear = linearPrimaries(target);
    if (name == target) {
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                out[i * 3 + c] = pixels[i * channels + (channels == 1 ? 0 : c)];
        return true;
    }
    const Matrix3 matrix = isGraySpace(name) ? Matrix3::identity()
                                             : colorspace::conversionMatrix(linearPrimaries(name), targetLinear);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<double, 3> linear;
        for (int c = 0; c < 3; ++c)
            linear[c] = decodeNamed(name, pixels[i * channels + (channels == 1 ? 0 : c)]);
        // A neutral source stays neutral: both spaces share the D65 white.
        std::array<double, 3> converted = isGraySpace(name) ? linear : matrix * linear;
        for (int c = 0; c < 3; ++c)
            out[i * 3 + c] = colorspace::srgbEncode(converted[c]);
    }
    return true;
}

}  // namespace

struct AnalysisSource::Data {
    Image image;
    cv::Rect region;
    // Colour channels (1 gray or 3 RGB) plus alpha when there is one, premultiplied, as 16-bit
    // or float samples; made at the first drawing.
    std::once_flag prepareOnce;
    cv::Mat prepared;
    double sampleScale = 1.0;  // prepared sample → 0…1
    // For large sources, the prepared pixels shrunk once by area averaging to at most
    // `reducedLongEdge` pixels; every raster (at most 1024 on the long edge) is then averaged
    // from this copy instead of from the whole source. Measured on a 24-megapixel scan, the
    // four rasters of one analysis cost four full passes over the source otherwise.
    static constexpr int reducedLongEdge = 2048;
    std::once_flag reduceOnce;
    cv::Mat reduced;
    int colorChannels = 3;
    bool hasAlpha = false;

    void prepare()
    {
        const cv::Mat& all = imagePixels(image);
        cv::Mat pixels = all(region);
        const int channels = pixels.channels();
        colorChannels = channels <= 2 ? 1 : 3;
        hasAlpha = (channels == 2 || channels == 4) && image.alphaMode() != AlphaMode::none;
        const bool straight = hasAlpha && image.alphaMode() == AlphaMode::straight;

        // Keep only the channels the drawing uses (a fourth channel that is not alpha is dropped).
        const int kept = colorChannels + (hasAlpha ? 1 : 0);
        cv::Mat used;
        if (kept == channels) {
            used = pixels;
        } else {
            used.create(pixels.size(), CV_MAKETYPE(pixels.depth(), kept));
            std::vector<int> pairs;
            for (int c = 0; c < kept; ++c) {
                pairs.push_back(c);
                pairs.push_back(c);
            }
            cv::mixChannels(&pixels, 1, &used, 1, pairs.data(), static_cast<std::size_t>(kept));
        }

        if (straight) {
            // Premultiply before averaging, as drawing over transparent black does.
            double scale = used.depth() == CV_8U ? 1.0 / 255.0 : used.depth() == CV_16U ? 1.0 / 65535.0 : 1.0;
            used.convertTo(prepared, CV_MAKETYPE(CV_32F, kept), scale);
            for (int y = 0; y < prepared.rows; ++y) {
                float* p = prepared.ptr<float>(y);
                for (int x = 0; x < prepared.cols; ++x, p += kept)
                    for (int c = 0; c < colorChannels; ++c)
                        p[c] *= p[colorChannels];
            }
            sampleScale = 1.0;
        } else if (used.depth() == CV_8U) {
            // Averaged at 16 bits so that the dense end keeps its gradations.
            used.convertTo(prepared, CV_MAKETYPE(CV_16U, kept), 257.0);
            sampleScale = 1.0 / 65535.0;
        } else if (used.depth() == CV_16U) {
            prepared = used;
            sampleScale = 1.0 / 65535.0;
        } else {
            prepared = used;
            sampleScale = 1.0;
        }
    }
};

AnalysisSource::AnalysisSource(const Image& image)
    : data_(std::make_shared<Data>())
{
    data_->image = image;
    data_->region = image.isNull() ? cv::Rect() : cv::Rect(0, 0, image.width(), image.height());
}

int AnalysisSource::width() const
{
    return data_->region.width;
}

int AnalysisSource::height() const
{
    return data_->region.height;
}

AnalysisSource AnalysisSource::cropped(int x, int y, int width, int height) const
{
    auto data = std::make_shared<Data>();
    data->image = data_->image;
    data->region = cv::Rect(data_->region.x + x, data_->region.y + y, width, height) & data_->region;
    return AnalysisSource(std::move(data));
}

std::optional<AnalysisRaster> AnalysisSource::render(int width, int height, NamedColorSpace space) const
{
    Data& data = *data_;
    if (data.image.isNull() || data.region.width <= 0 || data.region.height <= 0 || width <= 0 || height <= 0)
        return std::nullopt;
    std::call_once(data.prepareOnce, [&] { data.prepare(); });

    // Rasters up to half the reduced size come from the reduced copy (still at least two
    // source pixels averaged into every reduced one for a 4096-pixel source).
    const cv::Mat* from = &data.prepared;
    const int longEdge = std::max(data.prepared.cols, data.prepared.rows);
    if (longEdge > 2 * Data::reducedLongEdge && std::max(width, height) <= Data::reducedLongEdge / 2) {
        std::call_once(data.reduceOnce, [&] {
            const RasterSize size =
                analysisRasterSize(data.prepared.cols, data.prepared.rows, Data::reducedLongEdge, 1);
            cv::resize(data.prepared, data.reduced, cv::Size(size.width, size.height), 0, 0, cv::INTER_AREA);
        });
        from = &data.reduced;
    }
    cv::Mat small;
    cv::resize(*from, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    cv::Mat values;
    small.convertTo(values, CV_MAKETYPE(CV_32F, small.channels()), data.sampleScale);

    const int channels = values.channels();
    const int colorChannels = data.colorChannels;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> colour(count * static_cast<std::size_t>(colorChannels));
    std::vector<float> alpha(count, 1.0f);
    for (int y = 0; y < height; ++y) {
        const float* p = values.ptr<float>(y);
        for (int x = 0; x < width; ++x, p += channels) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            float a = data.hasAlpha ? std::clamp(p[colorChannels], 0.0f, 1.0f) : 1.0f;
            alpha[i] = a;
            for (int c = 0; c < colorChannels; ++c)
                colour[i * colorChannels + c] = data.hasAlpha ? (a > 0 ? p[c] / a : 0.0f) : p[c];
        }
    }

    std::vector<double> matched;
    if (!colorMatch(data.image.colorSpace(), colour, colorChannels, count, space, matched)) {
        libraryLogger("Analysis")->warn("The source's colour profile cannot be used for analysis; read as sRGB");
        const ColorSpace fallback = colorChannels == 1 ? ColorSpace::named(NamedColorSpace::grayGamma22)
                                                       : ColorSpace::sRGB();
        if (!colorMatch(fallback, colour, colorChannels, count, space, matched))
            return std::nullopt;
    }

    AnalysisRaster raster;
    raster.width = width;
    raster.height = height;
    raster.samples.resize(count * 4);
    auto code = [](double v) {
        if (!(v > 0.0))
            return std::uint16_t(0);
        return static_cast<std::uint16_t>(std::lround(std::min(v, 1.0) * 65535.0));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double a = alpha[i];
        for (int c = 0; c < 3; ++c)
            raster.samples[i * 4 + c] = code(matched[i * 3 + c] * a);
        raster.samples[i * 4 + 3] = code(a);
    }
    return raster;
}

}  // namespace brisane
