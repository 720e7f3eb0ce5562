/*
 * Builds the Little CMS objects that colour conversion needs and hands them out in owning handles.
 * Profiles come either from ICC bytes or from primaries and a tone curve, and linearSRGBTransform
 * joins one of each kind into a float transform. A failed step travels on as a null handle or an
 * empty optional, so callers test the result instead of catching an exception.
 */
#include "Brisane/platform/LittleCms.h"

namespace brisane::lcms {

Profile openProfile(const std::vector<std::uint8_t>& bytes)
{
    // An empty vector's data() may be null, so it is turned away before Little CMS sees the
    // pointer.
    if (bytes.empty())
        return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below (parameters: gamma, a, b, c, d).
ToneCurve srgbToneCurve()
{
    // An encoded 0.5 lies above 0.04045 and gives (0.555 / 1.055)^2.4, about 0.214; at 0.04045
    // both branches give about 0.00313, so the curve has no step.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return ToneCurve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

ToneCurve gammaToneCurve(double gamma)
{
    return ToneCurve(cmsBuildGamma(nullptr, gamma));
}

Profile namedProfile(NamedColorSpace space)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE rec709Primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE p3Primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The three channels share one curve; a curve that could not be made gives a null profile.
    auto rgb = [&](const cmsCIExyYTRIPLE& primaries, const ToneCurve& curve) {
        if (!curve)
            return Profile();
        cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
        return Profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    };
    auto gray = [&](const ToneCurve& curve) { return curve ? Profile(cmsCreateGrayProfile(&d65, curve.get())) : Profile(); };
    switch (space) {
    case NamedColorSpace::sRGB: return Profile(cmsCreate_sRGBProfile());
    case NamedColorSpace::linearSRGB: return rgb(rec709Primaries, gammaToneCurve(1.0));
    case NamedColorSpace::displayP3: return rgb(p3Primaries, srgbToneCurve());
    case NamedColorSpace::linearDisplayP3: return rgb(p3Primaries, gammaToneCurve(1.0));
    case NamedColorSpace::grayGamma22: return gray(gammaToneCurve(2.2));
    case NamedColorSpace::linearGray: return gray(gammaToneCurve(1.0));
    }
    return nullptr;
}

std::optional<LinearSRGBTransform> linearSRGBTransform(const std::vector<std::uint8_t>& bytes, bool intoLinearSRGB)
{
    Profile icc = openProfile(bytes);
    Profile working = namedProfile(NamedColorSpace::linearSRGB);
    if (!icc || !working)
        return std::nullopt;
    const cmsColorSpaceSignature signature = cmsGetColorSpace(icc.get());
    // The buffer formats below describe one or three channels, so a CMYK or Lab profile is refused
    // here.
    if (signature != cmsSigRgbData && signature != cmsSigGrayData)
        return std::nullopt;
    const bool gray = signature == cmsSigGrayData;
    const cmsUInt32Number iccFormat = gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT;
    // The transform does not refer to the two profiles once it is made, so they may close on
    // return.
    Transform transform(intoLinearSRGB ? cmsCreateTransform(icc.get(), iccFormat, working.get(), TYPE_RGB_FLT,
                                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                                       : cmsCreateTransform(working.get(), TYPE_RGB_FLT, icc.get(), iccFormat,
                                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return std::nullopt;
    return LinearSRGBTransform{std::move(transform), gray};
}

}  // namespace brisane::lcms
