#include "Brisane/io/EmbeddedColorProfile.h"

namespace brisane {

ColorSpace decodedColorSpace(const std::vector<std::uint8_t>& iccProfile,
                             std::optional<NamedColorSpace> declaredSpace, int channels)
{
    const ColorSpace::Model pixelModel = channels <= 2 ? ColorSpace::Model::gray : ColorSpace::Model::rgb;
    if (!iccProfile.empty()) {
        // A damaged profile reads as Model::other and is ignored, like one of the wrong model.
        ColorSpace embedded = ColorSpace::fromICCProfile(iccProfile);
        if (embedded.model() == pixelModel)
            return embedded;
    }
    if (declaredSpace) {
        ColorSpace declared = ColorSpace::named(*declaredSpace);
        if (declared.model() == pixelModel)
            return declared;
    }
    return ColorSpace::named(pixelModel == ColorSpace::Model::gray ? NamedColorSpace::grayGamma22 : NamedColorSpace::sRGB);
}

}  // namespace brisane
