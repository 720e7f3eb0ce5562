/*
 * Works out, once per conversion object, the curve, the grey flag and the two matrices that the
 * inline fromWorking and toWorking read for each pixel.
 */
#include "Brisane/engine/filters/WorkingSpaceConversion.h"

#include "Brisane/engine/filters/TransferCurves.h"

namespace brisane {

namespace {

std::array<float, 9> toFloat(const Matrix3& m)
{
    std::array<float, 9> f{};
    for (int i = 0; i < 9; ++i)
        f[std::size_t(i)] = float(m.m[std::size_t(i)]);
    return f;
}


}  // namespace

WorkingSpaceConversion::WorkingSpaceConversion(NamedColorSpace space)
    : space_(space)
{
    switch (space) {
    case NamedColorSpace::linearSRGB: identity_ = true; break;
    case NamedColorSpace::sRGB: curve_ = Curve::srgb; break;
    // Display P3 shares its matrices with the linear variant and differs only in the curve.
    case NamedColorSpace::displayP3: curve_ = Curve::srgb; [[fallthrough]];
    case NamedColorSpace::linearDisplayP3:
        toSpace_ = toFloat(colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3));
        fromSpace_ = toFloat(colorspace::conversionMatrix(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB));
        break;
    case NamedColorSpace::grayGamma22: curve_ = Curve::gamma22; gray_ = true; break;
    case NamedColorSpace::linearGray: gray_ = true; break;
    }
    bool matrix = space == NamedColorSpace::displayP3 || space == NamedColorSpace::linearDisplayP3;
    // Matrices left at zero would turn sRGB black, since fromWorking and toWorking multiply
    // whenever the space is neither identity nor grey.
    if (!matrix) {
        toSpace_ = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        fromSpace_ = toSpace_;
    }
}

}  // namespace brisane
