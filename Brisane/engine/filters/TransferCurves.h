#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "Brisane/engine/filters/FastPower.h"

namespace brisane::transfer {

namespace detail {
inline const FastPower& encodePower()
{
    static const FastPower power(1.0f / 2.4f);
    return power;
}
inline const FastPower& decodePower()
{
    static const FastPower power(2.4f);
    return power;
}
}  // namespace detail

// The sRGB curves in single precision for kernels (powers by table, FastPower.h), extended to negative values by odd symmetry
// so the extended-range working space survives a round trip (values above 1 follow the power
// law on). encode: 12.92 x up to 0.0031308, else 1.055 x^(1/2.4) − 0.055.
// `power` is detail::encodePower(): a kernel that holds it skips the look-up of the shared table.
inline float srgbEncode(float linear, const FastPower& power)
{
    float m = std::fabs(linear);
    float e = m <= 0.0031308f ? m * 12.92f : 1.055f * power(m) - 0.055f;
    return std::copysign(e, linear);
}

inline float srgbEncode(float linear)
{
    float m = std::fabs(linear);
    float e = m <= 0.0031308f ? m * 12.92f : 1.055f * detail::encodePower()(m) - 0.055f;
    return std::copysign(e, linear);
}

// decode: x / 12.92 up to 0.04045, else ((x + 0.055) / 1.055)^2.4. `power` is detail::decodePower().
inline float srgbDecode(float encoded, const FastPower& power)
{
    float m = std::fabs(encoded);
    float l = m <= 0.04045f ? m / 12.92f : power((m + 0.055f) / 1.055f);
    return std::copysign(l, encoded);
}

inline float srgbDecode(float encoded)
{
    float m = std::fabs(encoded);
    float l = m <= 0.04045f ? m / 12.92f : detail::decodePower()((m + 0.055f) / 1.055f);
    return std::copysign(l, encoded);
}

// The same two curves for four values at once, with the same bits as above: both sides of the
// toe computed and the one that applies taken (the power of a toe value is not asked for:
// tiny values would go to std::pow).
namespace detail {
typedef std::int32_t FourInts __attribute__((vector_size(16)));
inline FourFloats withSignOf(FourFloats magnitude, FourFloats value)
{
    const FourInts sign = std::bit_cast<FourInts>(value) & std::int32_t(0x80000000u);
    return std::bit_cast<FourFloats>((std::bit_cast<FourInts>(magnitude) & std::int32_t(0x7fffffff)) | sign);
}
inline FourFloats magnitudeOf(FourFloats value)
{
    return std::bit_cast<FourFloats>(std::bit_cast<FourInts>(value) & std::int32_t(0x7fffffff));
}
}  // namespace detail

inline FourFloats srgbEncode(FourFloats linear, const FastPower& power)
{
    const FourFloats m = detail::magnitudeOf(linear);
    const FourFloats one = {1, 1, 1, 1};
    const detail::FourInts toe = m <= 0.0031308f;
    const FourFloats e = toe ? m * 12.92f : 1.055f * power(toe ? one : m) - 0.055f;
    return detail::withSignOf(e, linear);
}

inline FourFloats srgbDecode(FourFloats encoded, const FastPower& power)
{
    const FourFloats m = detail::magnitudeOf(encoded);
    const FourFloats one = {1, 1, 1, 1};
    const detail::FourInts toe = m <= 0.04045f;
    const FourFloats l = toe ? m / 12.92f : power(toe ? one : (m + 0.055f) / 1.055f);
    return detail::withSignOf(l, encoded);
}

// A pure power law (the grey gamma 2.2 space), odd-extended.
inline float powerDecode(float encoded, float gamma) { return std::copysign(std::pow(std::fabs(encoded), gamma), encoded); }
inline float powerEncode(float linear, float gamma) { return std::copysign(std::pow(std::fabs(linear), 1.0f / gamma), linear); }

}  // namespace brisane::transfer
