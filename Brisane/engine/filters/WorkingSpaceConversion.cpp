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

Rgba multiply(const std::array<float, 9>& m, Rgba p)
{
    return {m[0] * p.r + m[1] * p.g + m[2] * p.b, m[3] * p.r + m[4] * p.g + m[5] * p.b,
            m[6] * p.r + m[7] * p.g + m[8] * p.b, p.a};
}

}  // namespace

WorkingSpaceConversion::WorkingSpaceConversion(NamedColorSpace space)
    : space_(space)
{
    switch (space) {
    case NamedColorSpace::linearSRGB: identity_ = true; break;
    case NamedColorSpace::sRGB: curve_ = Curve::srgb; break;
    case NamedColorSpace::displayP3: curve_ = Curve::srgb; [[fallthrough]];
    case NamedColorSpace::linearDisplayP3:
        toSpace_ = toFloat(colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3));
        fromSpace_ = toFloat(colorspace::conversionMatrix(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB));
        break;
    case NamedColorSpace::grayGamma22: curve_ = Curve::gamma22; gray_ = true; break;
    case NamedColorSpace::linearGray: gray_ = true; break;
    }
    bool matrix = space == NamedColorSpace::displayP3 || space == NamedColorSpace::linearDisplayP3;
    if (!matrix) {
        toSpace_ = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        fromSpace_ = toSpace_;
    }
}

Rgba WorkingSpaceConversion::fromWorking(Rgba p) const
{
    if (identity_)
        return p;
    if (gray_) {
        float y = luma(p.r, p.g, p.b);
        p = {y, y, y, p.a};
    } else {
        p = multiply(toSpace_, p);
    }
    switch (curve_) {
    case Curve::linear: break;
    case Curve::srgb: p = {transfer::srgbEncode(p.r), transfer::srgbEncode(p.g), transfer::srgbEncode(p.b), p.a}; break;
    case Curve::gamma22:
        p = {transfer::powerEncode(p.r, 2.2f), transfer::powerEncode(p.g, 2.2f), transfer::powerEncode(p.b, 2.2f), p.a};
        break;
    }
    return p;
}

Rgba WorkingSpaceConversion::toWorking(Rgba p) const
{
    if (identity_)
        return p;
    switch (curve_) {
    case Curve::linear: break;
    case Curve::srgb: p = {transfer::srgbDecode(p.r), transfer::srgbDecode(p.g), transfer::srgbDecode(p.b), p.a}; break;
    case Curve::gamma22:
        p = {transfer::powerDecode(p.r, 2.2f), transfer::powerDecode(p.g, 2.2f), transfer::powerDecode(p.b, 2.2f), p.a};
        break;
    }
    if (gray_)
        return {p.r, p.r, p.r, p.a};
    return multiply(fromSpace_, p);
}

}  // namespace brisane
