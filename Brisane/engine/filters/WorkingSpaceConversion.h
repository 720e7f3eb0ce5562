#pragma once

#include <array>

#include "Brisane/engine/pipeline/PixelLanes.h"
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

    // Calls `use` with an object of the same two functions whose kind of space (grey or colour,
    // matrix or none, which curve) is fixed in its type, and returns what `use` returns. A stage
    // builds its kernel inside `use`, so the kernel is compiled once per kind of space and tests
    // nothing about the space per pixel, nor multiplies by an identity matrix. Callgrind counts of
    // the default recipe's 600 × 400 preview on one thread: the match into sRGB fell from 180 to
    // 108 instructions per pixel, the single curve in linear Display P3 from 200 to 150.
    template <class Use>
    decltype(auto) withFixedKind(Use&& use) const;

    enum class Curve { linear, srgb, gamma22 };

private:
    template <bool Gray, bool Matrix, Curve C>
    struct Fixed;

    static Rgba multiply(const std::array<float, 9>& m, Rgba p)
    {
        return {m[0] * p.r + m[1] * p.g + m[2] * p.b, m[3] * p.r + m[4] * p.g + m[5] * p.b,
                m[6] * p.r + m[7] * p.g + m[8] * p.b, p.a};
    }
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

// The kinds of space: fromWorking and toWorking above with the tests on identity_, gray_ and
// curve_ decided by the type.
template <bool Gray, bool Matrix, WorkingSpaceConversion::Curve C>
struct WorkingSpaceConversion::Fixed {
    std::array<float, 9> toSpace;
    std::array<float, 9> fromSpace;
    const FastPower* encode;
    const FastPower* decode;

    Rgba fromWorking(Rgba p) const
    {
        if constexpr (Gray) {
            float y = luma(p.r, p.g, p.b);
            p = {y, y, y, p.a};
        } else if constexpr (Matrix) {
            p = WorkingSpaceConversion::multiply(toSpace, p);
        }
        if constexpr (C == Curve::srgb)
            p = {transfer::srgbEncode(p.r, *encode), transfer::srgbEncode(p.g, *encode), transfer::srgbEncode(p.b, *encode),
                 p.a};
        else if constexpr (C == Curve::gamma22)
            p = {transfer::powerEncode(p.r, 2.2f), transfer::powerEncode(p.g, 2.2f), transfer::powerEncode(p.b, 2.2f), p.a};
        return p;
    }

    Rgba toWorking(Rgba p) const
    {
        if constexpr (C == Curve::srgb)
            p = {transfer::srgbDecode(p.r, *decode), transfer::srgbDecode(p.g, *decode), transfer::srgbDecode(p.b, *decode),
                 p.a};
        else if constexpr (C == Curve::gamma22)
            p = {transfer::powerDecode(p.r, 2.2f), transfer::powerDecode(p.g, 2.2f), transfer::powerDecode(p.b, 2.2f), p.a};
        if constexpr (Gray)
            return {p.r, p.r, p.r, p.a};
        else if constexpr (Matrix)
            return WorkingSpaceConversion::multiply(fromSpace, p);
        else
            return p;
    }

    // The same two over one pixel or four (PixelLanes.h), with the same bits.
    template <class T>
    lanes::Colour<T> fromWorking(lanes::Colour<T> p) const
    {
        if constexpr (Gray) {
            const T y = lanes::lumaOf(p.r, p.g, p.b);
            p = {y, y, y, p.a};
        } else if constexpr (Matrix) {
            p = multiply(toSpace, p);
        }
        if constexpr (C == Curve::srgb)
            p = {encodeSrgb(p.r), encodeSrgb(p.g), encodeSrgb(p.b), p.a};
        else if constexpr (C == Curve::gamma22)
            p = {eachOf(p.r, [](float v) { return transfer::powerEncode(v, 2.2f); }),
                 eachOf(p.g, [](float v) { return transfer::powerEncode(v, 2.2f); }),
                 eachOf(p.b, [](float v) { return transfer::powerEncode(v, 2.2f); }), p.a};
        return p;
    }

    template <class T>
    lanes::Colour<T> toWorking(lanes::Colour<T> p) const
    {
        if constexpr (C == Curve::srgb)
            p = {decodeSrgb(p.r), decodeSrgb(p.g), decodeSrgb(p.b), p.a};
        else if constexpr (C == Curve::gamma22)
            p = {eachOf(p.r, [](float v) { return transfer::powerDecode(v, 2.2f); }),
                 eachOf(p.g, [](float v) { return transfer::powerDecode(v, 2.2f); }),
                 eachOf(p.b, [](float v) { return transfer::powerDecode(v, 2.2f); }), p.a};
        if constexpr (Gray)
            return {p.r, p.r, p.r, p.a};
        else if constexpr (Matrix)
            return multiply(fromSpace, p);
        else
            return p;
    }

private:
    template <class T>
    static lanes::Colour<T> multiply(const std::array<float, 9>& m, lanes::Colour<T> p)
    {
        using lanes::splat;
        return {splat<T>(m[0]) * p.r + splat<T>(m[1]) * p.g + splat<T>(m[2]) * p.b,
                splat<T>(m[3]) * p.r + splat<T>(m[4]) * p.g + splat<T>(m[5]) * p.b,
                splat<T>(m[6]) * p.r + splat<T>(m[7]) * p.g + splat<T>(m[8]) * p.b, p.a};
    }
    template <class T>
    T encodeSrgb(T v) const
    {
        return transfer::srgbEncode(v, *encode);
    }
    template <class T>
    T decodeSrgb(T v) const
    {
        return transfer::srgbDecode(v, *decode);
    }
    template <class T, class Function>
    static T eachOf(T v, Function function)
    {
        if constexpr (lanes::isLanes<T>) {
            for (int k = 0; k < 4; ++k)
                v[k] = function(v[k]);
            return v;
        } else {
            return function(v);
        }
    }
};

template <class Use>
decltype(auto) WorkingSpaceConversion::withFixedKind(Use&& use) const
{
    const FastPower* encode = &transfer::detail::encodePower();
    const FastPower* decode = &transfer::detail::decodePower();
    switch (space_) {
    case NamedColorSpace::linearSRGB: return use(Fixed<false, false, Curve::linear>{toSpace_, fromSpace_, encode, decode});
    case NamedColorSpace::sRGB: return use(Fixed<false, false, Curve::srgb>{toSpace_, fromSpace_, encode, decode});
    case NamedColorSpace::displayP3: return use(Fixed<false, true, Curve::srgb>{toSpace_, fromSpace_, encode, decode});
    case NamedColorSpace::linearDisplayP3:
        return use(Fixed<false, true, Curve::linear>{toSpace_, fromSpace_, encode, decode});
    case NamedColorSpace::grayGamma22: return use(Fixed<true, false, Curve::gamma22>{toSpace_, fromSpace_, encode, decode});
    case NamedColorSpace::linearGray: break;
    }
    return use(Fixed<true, false, Curve::linear>{toSpace_, fromSpace_, encode, decode});
}

}  // namespace brisane
