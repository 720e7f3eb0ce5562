#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/pipeline/Rgba.h"

namespace brisane {

// The colour matrix filter's parameters: one row per output channel, acting on straight
// (r, g, b, a), plus a bias. Defaults are the identity.
struct ColorMatrix {
    std::array<float, 4> red{1, 0, 0, 0};
    std::array<float, 4> green{0, 1, 0, 0};
    std::array<float, 4> blue{0, 0, 1, 0};
    std::array<float, 4> alpha{0, 0, 0, 1};
    std::array<float, 4> bias{0, 0, 0, 0};

    friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
};

// On straight colour s = (r, g, b, a):
//   r' = red · s + bias.r,  g' = green · s + bias.g,  b' = blue · s + bias.b,  a' = alpha · s + bias.a,
// then premultiplied by a'. Nothing is clamped: the working space is extended range, and an
// alpha above 1 (a sum of two opaque images) is legal until a later matrix restores it.
Rgba applyColorMatrix(const ColorMatrix& matrix, Rgba straight);
RenderImage colorMatrix(const RenderImage& input, const ColorMatrix& matrix);

}  // namespace brisane
