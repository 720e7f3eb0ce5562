#pragma once

#include <span>
#include <string>
#include <vector>

namespace brisane {

// What the heal compositor needs of an inpainting model: a 512 × 512 tile of planar floats (all
// red values, then green, then blue, 0…1) and a mask of 512 × 512 floats (1 where the model
// fills in) go in; the filled tile comes out in the tile's layout. `MLTileRuntime` is the real
// one (LaMa); tests may stand in fakes. Safe to call from any thread.
class InpaintingModel {
public:
    static constexpr int tileSide = 512;

    virtual ~InpaintingModel() = default;
    virtual const std::string& modelVersion() const = 0;
    // Throws the model's errors (wrong shapes, unexpected output, prediction failures).
    virtual std::vector<float> inpaintTile(std::span<const float> tile, std::span<const float> mask) const = 0;
};

}  // namespace brisane
