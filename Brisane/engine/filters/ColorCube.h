#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// A colour lookup cube: dimension N and N³ entries of (red, green, blue, alpha), red index
// varying fastest, then green, then blue; lattice index k stands for k / (N − 1).
struct ColorCube {
    int dimension = 0;
    std::shared_ptr<const std::vector<float>> entries;  // 4 N³ values
    NamedColorSpace space = NamedColorSpace::linearSRGB;
};

// In the cube's colour space (the straight working colour converted into it and back), each
// channel clamped to 0…1 (NaN to 0) is located in the lattice and the eight surrounding entries
// are interpolated trilinearly. The result's colour is the interpolated (r, g, b); its alpha is
// the input alpha times the interpolated alpha. A cube whose data does not hold N³ entries, or
// N < 2, leaves the image unchanged.
RenderImage colorCube(const RenderImage& input, const ColorCube& cube);

// Calls `plane(bi)` for every blue index 0…N − 1, the planes in parallel. The calling thread
// takes no other work while it waits, so a caller may hold a lock.
void forEachCubePlane(int dimension, const std::function<void(int)>& plane);

// The N³ entries of a cube sampled from a colour function of the lattice indices:
// `colorAt(ri, gi, bi)` gives (red, green, blue) for the lattice point (ri, gi, bi) / (N − 1);
// alpha is 1. Red varies fastest, as `colorCube` reads them. Each entry is its own computation,
// so the planes of blue are sampled in parallel (`colorAt` is called from several threads).
template <class ColorAt>
std::shared_ptr<const std::vector<float>> sampledCubeEntries(int dimension, ColorAt colorAt)
{
    const std::size_t n = std::size_t(dimension);
    auto entries = std::make_shared<std::vector<float>>(4 * n * n * n);
    float* const data = entries->data();
    forEachCubePlane(dimension, [&](int bi) {
        float* e = data + 4 * n * n * std::size_t(bi);
        for (int gi = 0; gi < dimension; ++gi)
            for (int ri = 0; ri < dimension; ++ri) {
                const auto c = colorAt(ri, gi, bi);
                e[0] = float(c[0]);
                e[1] = float(c[1]);
                e[2] = float(c[2]);
                e[3] = 1.0f;
                e += 4;
            }
    });
    return entries;
}

}  // namespace brisane
