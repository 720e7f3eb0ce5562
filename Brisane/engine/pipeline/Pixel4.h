#pragma once

// One pixel's four float channels (red, green, blue, alpha) as one 16-byte vector, read and
// written where they lie in a row (no alignment asked). Included by stage sources only.

#include <cstring>

namespace brisane::pixel4 {

typedef float Pixel4 __attribute__((vector_size(16)));

inline Pixel4 load(const float* p)
{
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Pixel4 v) { std::memcpy(p, &v, sizeof v); }

inline Pixel4 splat(float w) { return Pixel4{w, w, w, w}; }

}  // namespace brisane::pixel4
