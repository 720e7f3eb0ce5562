#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Coefficients (k0, k1, k2, k3) per channel; the defaults leave a channel as it is.
struct ColorPolynomial {
    std::array<float, 4> red{0, 1, 0, 0};
    std::array<float, 4> green{0, 1, 0, 0};
    std::array<float, 4> blue{0, 1, 0, 0};
    std::array<float, 4> alpha{0, 1, 0, 0};
};

// Each straight channel c becomes k0 + k1 c + k2 c² + k3 c³ with its own coefficients; the result
// is premultiplied by the new alpha. Nothing is clamped.
RenderImage colorPolynomial(const RenderImage& input, const ColorPolynomial& coefficients);

}  // namespace brisane
