#include "Brisane/io/ExportColorProfile.h"

#include <lcms2.h>

#include <memory>
#include <mutex>
#include <string>

namespace brisane {

namespace {

struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below
// (ICC parametric curve type 4: gamma, a, b, c, d).
Curve srgbCurve()
{
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

Curve gammaCurve(double gamma)
{
    return Curve(cmsBuildGamma(nullptr, gamma));
}

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu);
    if (mlu)
        cmsMLUfree(mlu);
    return ok;
}

Profile buildNamedProfile(NamedColorSpace name)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE srgbPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE p3Primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    auto rgb = [&](const cmsCIExyYTRIPLE& primaries, const Curve& curve) {
        cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
        return Profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    };
    switch (name) {
    case NamedColorSpace::sRGB: return Profile(cmsCreate_sRGBProfile());
    case NamedColorSpace::linearSRGB: return rgb(srgbPrimaries, gammaCurve(1.0));
    case NamedColorSpace::displayP3: return rgb(p3Primaries, srgbCurve());
    case NamedColorSpace::linearDisplayP3: return rgb(p3Primaries, gammaCurve(1.0));
    case NamedColorSpace::grayGamma22: return Profile(cmsCreateGrayProfile(&d65, gammaCurve(2.2).get()));
    case NamedColorSpace::linearGray: return Profile(cmsCreateGrayProfile(&d65, gammaCurve(1.0).get()));
    }
    return nullptr;
}

std::vector<std::uint8_t> profileBytes(NamedColorSpace name, const std::string& description)
{
    Profile profile = buildNamedProfile(name);
    if (!profile)
        return {};
    cmsSetProfileVersion(profile.get(), 4.3);
    if (!setText(profile.get(), cmsSigProfileDescriptionTag, description)
        || !setText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return {};
    cmsMD5computeID(profile.get());
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> exportColorProfile(const ColorSpace& space)
{
    if (const std::vector<std::uint8_t>* own = space.iccProfile())
        return *own;
    if (!space.name())
        return {};
    // Built once per named space; the bytes never change afterwards.
    static std::mutex mutex;
    static std::vector<std::uint8_t> cache[6];
    static bool built[6] = {};
    std::size_t index = static_cast<std::size_t>(*space.name());
    std::lock_guard lock(mutex);
    if (!built[index]) {
        cache[index] = profileBytes(*space.name(), space.description());
        built[index] = true;
    }
    return cache[index];
}

std::vector<std::uint8_t> exportColorProfile(const Image& image)
{
    const ColorSpace::Model model = image.colorSpace().model();
    const bool fits = image.channels() <= 2 ? model == ColorSpace::Model::gray : model == ColorSpace::Model::rgb;
    return fits ? exportColorProfile(image.colorSpace()) : std::vector<std::uint8_t>();
}

}  // namespace brisane
