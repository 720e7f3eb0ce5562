#include "Brisane/analysis/AnalysisColourMatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/platform/LittleCms.h"

namespace brisane {

struct AnalysisColourMatcher::LittleCmsTransform {
    lcms::Transform transform;
};

namespace {

constexpr int sampleCount = 65536;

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

// The 0…1 value of every 16-bit sample, scaled to float exactly as the rasters' general path
// scales its rows.
const std::vector<float>& sampleValues()
{
    static const std::vector<float> values = [] {
        cv::Mat samples(1, sampleCount, CV_16UC1);
        for (int k = 0; k < sampleCount; ++k)
            samples.at<std::uint16_t>(0, k) = static_cast<std::uint16_t>(k);
        cv::Mat scaled;
        samples.convertTo(scaled, CV_32FC1, 1.0 / 65535.0);
        return std::vector<float>(scaled.ptr<float>(), scaled.ptr<float>() + sampleCount);
    }();
    return values;
}

// `curve(v)` for the value of every 16-bit sample, worked out on the processors.
template <typename Curve>
std::shared_ptr<const std::vector<double>> tabulated(Curve curve)
{
    const std::vector<float>& values = sampleValues();
    auto table = std::make_shared<std::vector<double>>(sampleCount);
    tbb::parallel_for(tbb::blocked_range<int>(0, sampleCount, 4096), [&](const tbb::blocked_range<int>& range) {
        for (int k = range.begin(); k != range.end(); ++k)
            (*table)[static_cast<std::size_t>(k)] = curve(values[static_cast<std::size_t>(k)]);
    });
    return table;
}

// The linear values of a named space's samples, made once per curve.
std::shared_ptr<const std::vector<double>> namedLinearTable(NamedColorSpace name)
{
    auto make = [](NamedColorSpace space) { return tabulated([space](float v) { return decodeNamed(space, v); }); };
    switch (name) {
    case NamedColorSpace::sRGB:
    case NamedColorSpace::displayP3: {
        static const auto srgb = make(NamedColorSpace::sRGB);
        return srgb;
    }
    case NamedColorSpace::grayGamma22: {
        static const auto gamma22 = make(NamedColorSpace::grayGamma22);
        return gamma22;
    }
    case NamedColorSpace::linearSRGB:
    case NamedColorSpace::linearDisplayP3:
    case NamedColorSpace::linearGray: break;
    }
    static const auto linear = make(NamedColorSpace::linearSRGB);
    return linear;
}

// The 16-bit code of a linear value encoded with the sRGB curve, rounded to nearest:
// round(65535 · min(encode(v), 1)), 0 for v ≤ 0. Code c ≥ 1 begins at the linear value whose
// encoding is (c − ½) / 65535; a table of those thresholds, and for each of 131,072 equal steps
// of √v over 0…1 the code at its start, find the code with a comparison or two instead of a
// power. Steps of the square root hold at most three quarters of a code each over the whole
// curve (a code spans less and less of the linear value towards black, about as the square
// root does), where equal steps of the value itself held up to 13 codes next to black.
class SrgbCodes {
public:
    static const SrgbCodes& shared()
    {
        // Isolated: while the first user waits for the bands, it must not pick up another
        // raster's work that asks for the tables too and waits for this very initialisation.
        static const SrgbCodes codes = tbb::this_task_arena::isolate([] { return SrgbCodes(); });
        return codes;
    }

    std::uint16_t code(double v) const
    {
        if (!(v > 0.0))
            return 0;
        if (v >= threshold_[sampleCount - 1])
            return sampleCount - 1;
        // The step's code is the right one or just below it (a step holds at most one boundary),
        // or, where the square root's last bit put the value into the next step, just above:
        // taken by comparisons rather than branches, which the data would mispredict. The
        // walks after them only guard those bounds and are never taken.
        int c = start_[static_cast<std::size_t>(std::sqrt(v) * steps)];
        c += v >= threshold_[static_cast<std::size_t>(c) + 1] ? 1 : 0;
        c -= v < threshold_[static_cast<std::size_t>(c)] ? 1 : 0;
        while (v >= threshold_[static_cast<std::size_t>(c) + 1])
            ++c;
        while (v < threshold_[static_cast<std::size_t>(c)])
            --c;
        return static_cast<std::uint16_t>(c);
    }

private:
    static constexpr int steps = 131072;

    // Every raster drawn into sRGB waits for the tables at its first use (65,536 powers, over a
    // millisecond on one processor), so both are worked out in bands on the processors: each
    // threshold on its own, and each band of steps from the code at its first step on.
    SrgbCodes()
        : threshold_(sampleCount), start_(steps)
    {
        threshold_[0] = -std::numeric_limits<double>::infinity();
        tbb::parallel_for(tbb::blocked_range<int>(1, sampleCount, 4096), [&](const tbb::blocked_range<int>& codes) {
            for (int c = codes.begin(); c != codes.end(); ++c)
                threshold_[static_cast<std::size_t>(c)] = colorspace::srgbDecode((c - 0.5) / 65535.0);
        });
        auto valueAt = [](int step) {
            const double root = static_cast<double>(step) / steps;
            return root * root;
        };
        tbb::parallel_for(tbb::blocked_range<int>(0, steps, 8192), [&](const tbb::blocked_range<int>& band) {
            // The code at a step's start: the last code whose threshold the step's value reaches.
            int c = static_cast<int>(std::upper_bound(threshold_.begin() + 1, threshold_.end(), valueAt(band.begin())) -
                                     threshold_.begin()) - 1;
            for (int step = band.begin(); step != band.end(); ++step) {
                const double v = valueAt(step);
                while (c + 1 < sampleCount && v >= threshold_[static_cast<std::size_t>(c) + 1])
                    ++c;
                start_[static_cast<std::size_t>(step)] = static_cast<std::uint16_t>(c);
            }
        });
    }

    std::vector<double> threshold_;
    std::vector<std::uint16_t> start_;
};

}  // namespace

std::uint16_t srgbCodeOfLinear(double v)
{
    return SrgbCodes::shared().code(v);
}

namespace {

// The colorants of a matrix-shaper profile: its linear RGB → PCS XYZ (D50) matrix.
std::optional<Matrix3> colorantMatrix(cmsHPROFILE profile)
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    Matrix3 matrix;
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz)
            return std::nullopt;
        matrix.m[static_cast<std::size_t>(column)] = xyz->X;
        matrix.m[static_cast<std::size_t>(3 + column)] = xyz->Y;
        matrix.m[static_cast<std::size_t>(6 + column)] = xyz->Z;
    }
    return matrix;
}

// An RGB profile that Little CMS reads as curves and a matrix (no lookup tables for any
// intent): matched into another such profile with the relative colorimetric intent, its
// colour goes through its curves, its colorants, the inverse of the target's colorants and
// the target's inverse curves.
bool isPlainMatrixShaper(cmsHPROFILE profile)
{
    if (cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData)
        return false;
    for (cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag,
                                  cmsSigDToB2Tag})
        if (cmsIsTag(profile, table))
            return false;
    return cmsIsMatrixShaper(profile);
}

}  // namespace

// The tables of a plain matrix-shaper source profile into a named RGB target; nothing for any
// other profile (those are matched through the Little CMS transform, pixel by pixel).
std::shared_ptr<const AnalysisColourMatcher::SampleTables> AnalysisColourMatcher::profileTables(void* from,
                                                                                         NamedColorSpace target)
{
    if (!isPlainMatrixShaper(from))
        return nullptr;
    const lcms::Profile to = lcms::namedProfile(target);
    if (!to)
        return nullptr;
    const std::optional<Matrix3> source = colorantMatrix(from);
    const std::optional<Matrix3> destination = colorantMatrix(to.get());
    const std::optional<Matrix3> inverse = destination ? destination->inverted() : std::nullopt;
    if (!source || !inverse)
        return nullptr;
    auto tables = std::make_shared<SampleTables>();
    tables->matrix = (*inverse * *source).m;
    const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    std::array<const cmsToneCurve*, 3> curves{};
    for (std::size_t c = 0; c < 3; ++c) {
        curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(from, curveTags[c]));
        if (!curves[c])
            return nullptr;
        // Channels sharing one curve (a linked tag) share its table.
        for (std::size_t earlier = 0; earlier < c && !tables->linear[c]; ++earlier)
            if (curves[earlier] == curves[c])
                tables->linear[c] = tables->linear[earlier];
        if (!tables->linear[c])
            tables->linear[c] = tabulated([curve = curves[c]](float v) { return cmsEvalToneCurveFloat(curve, v); });
    }
    return tables;
}

std::optional<AnalysisColourMatcher> AnalysisColourMatcher::make(const ColorSpace& source, int channels,
                                                                 NamedColorSpace target)
{
    AnalysisColourMatcher matcher;
    matcher.channels_ = channels;
    if (const std::vector<std::uint8_t>* icc = source.iccProfile()) {
        lcms::Profile from = lcms::openProfile(*icc);
        lcms::Profile to = lcms::namedProfile(target);
        if (!from || !to)
            return std::nullopt;
        const cmsColorSpaceSignature signature = cmsGetColorSpace(from.get());
        const bool gray = signature == cmsSigGrayData;
        if (!gray && signature != cmsSigRgbData)
            return std::nullopt;
        if (gray != (channels == 1)) {
            // A gray profile on RGB pixels or the reverse: the decoder never pairs them.
            return std::nullopt;
        }
        // Made without Little CMS's cache, so bands of pixels share it across threads.
        auto transform = std::make_shared<LittleCmsTransform>();
        transform->transform.reset(cmsCreateTransform(from.get(), gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT, to.get(),
                                                      TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
        if (!transform->transform)
            return std::nullopt;
        matcher.transform_ = std::move(transform);
        if (!gray)
            matcher.tables_ = profileTables(from.get(), target);
        return matcher;
    }
    matcher.name_ = source.name().value_or(NamedColorSpace::sRGB);
    matcher.same_ = matcher.name_ == target;
    const bool gray = isGraySpace(matcher.name_);
    matcher.matrix_ = gray ? Matrix3::identity()
                           : colorspace::conversionMatrix(linearPrimaries(matcher.name_), linearPrimaries(target));
    auto tables = std::make_shared<SampleTables>();
    tables->passThrough = matcher.same_;
    if (!matcher.same_) {
        const auto linear = namedLinearTable(matcher.name_);
        tables->linear = {linear, linear, linear};
        tables->matrix = matcher.matrix_.m;
    }
    matcher.tables_ = std::move(tables);
    return matcher;
}

void AnalysisColourMatcher::match(const float* pixels, std::size_t count, double* out) const
{
    const int channels = channels_;
    if (transform_) {
        std::vector<float> matched(count * 3);
        cmsDoTransform(transform_->transform.get(), pixels, matched.data(), static_cast<cmsUInt32Number>(count));
        for (std::size_t i = 0; i < count * 3; ++i)
            out[i] = matched[i];
        return;
    }
    if (same_) {
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                out[i * 3 + c] = pixels[i * channels + (channels == 1 ? 0 : c)];
        return;
    }
    const bool gray = isGraySpace(name_);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<double, 3> linear;
        for (int c = 0; c < 3; ++c)
            linear[c] = decodeNamed(name_, pixels[i * channels + (channels == 1 ? 0 : c)]);
        // A neutral source stays neutral: both spaces share the D65 white.
        std::array<double, 3> converted = gray ? linear : matrix_ * linear;
        for (int c = 0; c < 3; ++c)
            out[i * 3 + c] = colorspace::srgbEncode(converted[c]);
    }
}

void AnalysisColourMatcher::matchOpaque(const std::uint16_t* pixels, std::size_t count, int stride,
                                        std::uint16_t* samples) const
{
    const int channels = channels_;
    const std::size_t step = static_cast<std::size_t>(stride);
    auto sampleOf = [&](std::size_t i, int c) { return pixels[i * step + (channels == 1 ? 0 : c)]; };
    if (!tables_) {
        // Through `match`, in runs of pixels.
        constexpr std::size_t run = 256;
        const std::vector<float>& values = sampleValues();
        std::vector<float> colour(run * static_cast<std::size_t>(channels));
        std::vector<double> matched(run * 3);
        for (std::size_t first = 0; first < count; first += run) {
            const std::size_t n = std::min(run, count - first);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    colour[i * channels + c] = values[sampleOf(first + i, c)];
            match(colour.data(), n, matched.data());
            for (std::size_t i = 0; i < n; ++i) {
                std::uint16_t* out = samples + 4 * (first + i);
                for (int c = 0; c < 3; ++c) {
                    const double v = matched[i * 3 + c];
                    out[c] = v > 0.0 ? static_cast<std::uint16_t>(std::lround(std::min(v, 1.0) * 65535.0)) : 0;
                }
                out[3] = 65535;
            }
        }
        return;
    }
    const SampleTables& tables = *tables_;
    if (tables.passThrough) {
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c)
                samples[4 * i + c] = sampleOf(i, c);
            samples[4 * i + 3] = 65535;
        }
        return;
    }
    const SrgbCodes& codes = SrgbCodes::shared();
    const std::vector<double>& r = *tables.linear[0];
    const std::vector<double>& g = *tables.linear[1];
    const std::vector<double>& b = *tables.linear[2];
    const std::array<double, 9>& m = tables.matrix;
    for (std::size_t i = 0; i < count; ++i) {
        const double lr = r[sampleOf(i, 0)], lg = g[sampleOf(i, 1)], lb = b[sampleOf(i, 2)];
        samples[4 * i + 0] = codes.code(m[0] * lr + m[1] * lg + m[2] * lb);
        samples[4 * i + 1] = codes.code(m[3] * lr + m[4] * lg + m[5] * lb);
        samples[4 * i + 2] = codes.code(m[6] * lr + m[7] * lg + m[8] * lb);
        samples[4 * i + 3] = 65535;
    }
}

}  // namespace brisane
