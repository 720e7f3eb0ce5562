#pragma once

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

}  // namespace brisane
