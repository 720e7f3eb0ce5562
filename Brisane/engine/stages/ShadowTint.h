#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The green–magenta tint of the shadows: a 32³ cube in sRGB (looked up on encoded values)
// that moves green by −0.12 × strength × (1 − Y)², Y the luma of the encoded colour. A positive
// strength removes green from the shadows (towards magenta); the shift vanishes towards white.
RenderImage applyShadowTint(const RenderImage& image, double strength);

// The cube entry of the encoded colour (r, g, b).
std::array<double, 3> shadowTintedColor(double r, double g, double b, double strength);

}  // namespace brisane
