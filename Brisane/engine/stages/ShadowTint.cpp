/*
 * Samples a green shift that fades with brightness into a cube, then hands that cube to colorCube
 * to apply to the image.
 */
#include "Brisane/engine/stages/ShadowTint.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

namespace {

constexpr int cubeDimension = 32;

}  // namespace

// Red and blue kept; g' = g − 0.12 s (1 − Y)², clamped to 0…1 (the cube's range).
std::array<double, 3> shadowTintedColor(double r, double g, double b, double strength)
{
    const double shade = 1 - stageformula::luma(r, g, b);
    return {r, stageformula::clamp01(g - 0.12 * strength * shade * shade), b};
}

RenderImage applyShadowTint(const RenderImage& image, double strength)
{
    // A NaN strength would make every green entry 0, because clamp01 turns NaN into 0.
    if (!std::isfinite(strength))
        return image;
    const int n = cubeDimension;
    // Dividing by n − 1 puts index 0 at 0 and index 31 at exactly 1.
    auto entries = sampledCubeEntries(n, [&](int ri, int gi, int bi) {
        return shadowTintedColor(double(ri) / (n - 1), double(gi) / (n - 1), double(bi) / (n - 1), strength);
    });
    return colorCube(image, ColorCube{n, std::move(entries), NamedColorSpace::sRGB});
}

}  // namespace brisane
