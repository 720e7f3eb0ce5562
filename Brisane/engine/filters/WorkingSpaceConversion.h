#pragma once

#include <array>

#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// Straight colour of the working space (linear extended sRGB) into a named space and back:
// a 3 × 3 matrix between the linear primaries, then the space's transfer curve. Grey spaces
// take the Rec. 709 luma and hand it back on all three channels. Prepared once per stage.
class WorkingSpaceConversion {
public:
    explicit WorkingSpaceConversion(NamedColorSpace space);

    NamedColorSpace space() const { return space_; }
    bool isIdentity() const { return identity_; }
    Rgba fromWorking(Rgba working) const;  // alpha untouched
    Rgba toWorking(Rgba value) const;

private:
    static Rgba multiply(const std::array<float, 9>& m, Rgba p)
    {
        return {m[0] * p.r + m[1] * p.g + m[2] * p.b, m[3] * p.r + m[4] * p.g + m[5] * p.b,
                m[6] * p.r + m[7] * p.g + m[8] * p.b, p.a};
    }
    enum class Curve { linear, srgb, gamma22 };
    NamedColorSpace space_;
    bool identity_ = false;
    bool gray_ = false;
    Curve curve_ = Curve::linear;
    std::array<float, 9> toSpace_{};
    std::array<float, 9> fromSpace_{};
};

// Kept inline: every colour stage calls these once or twice per pixel.
inline Rgba WorkingSpaceConversion::fromWorking(Rgba p) const
{
    if (identity_)
        return p;
    if (gray_) {
        float y = luma(p.r, p.g, p.b);
        p = {y, y, y, p.a};
    } else {
        p = WorkingSpaceConversion::multiply(toSpace_, p);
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

inline Rgba WorkingSpaceConversion::toWorking(Rgba p) const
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
    return WorkingSpaceConversion::multiply(fromSpace_, p);
}

}  // namespace brisane
