#pragma once

// Pixel maths written once for one pixel (float) and for four neighbouring pixels at a time
// (Lanes: one channel of four pixels per vector). A kernel written over T with these helpers does
// the same operations in the same order either way, and min and max are those of std::min and
// std::max, so a pixel gets the same bits whichever way it is computed: results do not depend on
// where a row or a tile starts. Included by stage sources only.

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace brisane::lanes {

typedef float Lanes __attribute__((vector_size(16)));
typedef int LaneMask __attribute__((vector_size(16)));

template <class T>
constexpr bool isLanes = std::is_same_v<T, Lanes>;

inline float minOf(float a, float b) { return std::min(a, b); }
inline float maxOf(float a, float b) { return std::max(a, b); }
// std::min(a, b) is (b < a) ? b : a, which is what minps(b, a) gives, NaN included.
inline Lanes minOf(Lanes a, Lanes b)
{
#if defined(__SSE__)
    return _mm_min_ps(b, a);
#else
    return b < a ? b : a;
#endif
}
inline Lanes maxOf(Lanes a, Lanes b)
{
#if defined(__SSE__)
    return _mm_max_ps(b, a);
#else
    return a < b ? b : a;
#endif
}

template <class T>
inline T splat(float v)
{
    if constexpr (isLanes<T>)
        return T{v, v, v, v};
    else
        return v;
}

// `yes` where the condition holds, `no` elsewhere.
inline float select(bool condition, float yes, float no) { return condition ? yes : no; }
inline Lanes select(LaneMask condition, Lanes yes, Lanes no) { return condition ? yes : no; }

// A clamp written as a max and a min: one instruction each, no branches.
template <class T>
inline T clampTo(T v, float lo, float hi)
{
    return minOf(maxOf(v, splat<T>(lo)), splat<T>(hi));
}

template <class T>
inline T lumaOf(T r, T g, T b)
{
    return splat<T>(0.2126f) * r + splat<T>(0.7152f) * g + splat<T>(0.0722f) * b;
}

// The weights of a lattice cell's eight corners (dr, dg, db), numbered dr + 2 dg + 4 db, for a
// point at the fractions (fr, fg, fb) of the cell: each the product of its three fractions in the
// order red, green, blue.
template <class T>
inline std::array<T, 8> trilinearWeights(T fr, T fg, T fb)
{
    const T r0 = splat<T>(1) - fr, g0 = splat<T>(1) - fg, b0 = splat<T>(1) - fb;
    return {r0 * g0 * b0, fr * g0 * b0, r0 * fg * b0, fr * fg * b0,
            r0 * g0 * fb, fr * g0 * fb, r0 * fg * fb, fr * fg * fb};
}

template <class T>
struct Colour {
    T r, g, b, a;
};

inline Colour<float> loadPixel(const float* p) { return {p[0], p[1], p[2], p[3]}; }

inline void storePixel(float* p, const Colour<float>& v)
{
    p[0] = v.r;
    p[1] = v.g;
    p[2] = v.b;
    p[3] = v.a;
}

// Four neighbouring pixels, channel by channel.
inline Colour<Lanes> loadPixels(const float* p)
{
    return {Lanes{p[0], p[4], p[8], p[12]}, Lanes{p[1], p[5], p[9], p[13]}, Lanes{p[2], p[6], p[10], p[14]},
            Lanes{p[3], p[7], p[11], p[15]}};
}

inline void storePixels(float* p, const Colour<Lanes>& v)
{
    for (int i = 0; i < 4; ++i) {
        p[4 * i] = v.r[i];
        p[4 * i + 1] = v.g[i];
        p[4 * i + 2] = v.b[i];
        p[4 * i + 3] = v.a[i];
    }
}

template <class T>
inline Colour<T> loadColour(const float* p)
{
    if constexpr (isLanes<T>)
        return loadPixels(p);
    else
        return loadPixel(p);
}

template <class T>
inline void storeColour(float* p, const Colour<T>& v)
{
    if constexpr (isLanes<T>)
        storePixels(p, v);
    else
        storePixel(p, v);
}

// One value of a plane (float), or four neighbouring ones.
template <class T>
inline T loadValue(const float* p)
{
    if constexpr (isLanes<T>) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return *p;
    }
}

template <class T>
inline void storeValue(float* p, T v)
{
    if constexpr (isLanes<T>)
        std::memcpy(p, &v, sizeof v);
    else
        *p = v;
}

// The pairs (p[2 i], p[2 i + 1]) at four indices, as the first values of the four and the second
// ones: a table stored as pairs of neighbouring entries is read with one 8-byte load per lane.
struct LanePairs {
    Lanes first, second;
};

inline LanePairs gatherPairs(const float* pairs, int i0, int i1, int i2, int i3)
{
#if defined(__SSE__)
    const __m128 low = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pairs + 2 * i0)),
                                    reinterpret_cast<const __m64*>(pairs + 2 * i1));
    const __m128 high = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pairs + 2 * i2)),
                                     reinterpret_cast<const __m64*>(pairs + 2 * i3));
    return {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
#else
    return {Lanes{pairs[2 * i0], pairs[2 * i1], pairs[2 * i2], pairs[2 * i3]},
            Lanes{pairs[2 * i0 + 1], pairs[2 * i1 + 1], pairs[2 * i2 + 1], pairs[2 * i3 + 1]}};
#endif
}

// Calls kernel(i, Lanes{}) for the pixels of a row four at a time and kernel(i, 0.0f) for the
// rest; the second argument only tells the kernel which kind to compute with.
template <class Kernel>
[[gnu::always_inline]] inline void forRow(int count, Kernel kernel)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        kernel(i, Lanes{});
    for (; i < count; ++i)
        kernel(i, 0.0f);
}

}  // namespace brisane::lanes
