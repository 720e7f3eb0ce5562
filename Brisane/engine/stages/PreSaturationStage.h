#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Pre-saturation (density separation) of the normalised densities, in linear Display P3, by
// the factor s: below 1 a matrix pulls each colour towards its luma; from 1 a cube pushes it
// away, luma kept and never beyond the point where a channel would leave 0…1. A non-finite s
// counts as 1; s is kept to 0.6…1.4.
RenderImage applyPreSaturation(const RenderImage& image, double s);

// The colour a cube entry holds for the lattice colour (r, g, b) at s ≥ 1 (s − 1 below 1e-12:
// the colour itself).
std::array<double, 3> preSaturatedColor(double r, double g, double b, double s);

}  // namespace brisane
