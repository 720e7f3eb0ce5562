#pragma once

namespace brisane {

// One working pixel: linear extended-range sRGB, alpha premultiplied unless a function says
// it works on straight colour.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Straight colour of a premultiplied pixel. A pixel with no coverage (alpha 0 or below) keeps
// its numbers: dividing would only make infinities.
inline Rgba unpremultiplied(Rgba p)
{
    if (p.a > 0 && p.a != 1) {
        float inverse = 1.0f / p.a;
        return {p.r * inverse, p.g * inverse, p.b * inverse, p.a};
    }
    return p;
}

inline Rgba premultiplied(Rgba p)
{
    return {p.r * p.a, p.g * p.a, p.b * p.a, p.a};
}

// Rec. 709 luma of linear values (the weights of the engine's colour formulas).
inline float luma(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

}  // namespace brisane
