#include "Brisane/io/EmbeddedColorProfile.h"

#include <lcms2.h>

namespace brisane {

namespace {

bool profileFits(const std::vector<std::uint8_t>& bytes, bool gray)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile)
        return false;
    cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);
    return space == (gray ? cmsSigGrayData : cmsSigRgbData);
}

}  // namespace

ColorSpace decodedColorSpace(const std::vector<std::uint8_t>& iccProfile,
                             std::optional<NamedColorSpace> declaredSpace, int channels)
{
    bool gray = channels <= 2;
    if (!iccProfile.empty() && profileFits(iccProfile, gray))
        return ColorSpace::fromICCProfile(iccProfile);
    if (declaredSpace) {
        ColorSpace declared = ColorSpace::named(*declaredSpace);
        if ((declared.model() == ColorSpace::Model::gray) == gray)
            return declared;
    }
    return ColorSpace::named(gray ? NamedColorSpace::grayGamma22 : NamedColorSpace::sRGB);
}

}  // namespace brisane
