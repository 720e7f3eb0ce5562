#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace brisane {

// What a tiled pass needs of an image-to-image model: square tiles of `side()` pixels go in as
// planar floats (all red values, then all green, then all blue, each row after row, 0…1) and
// come out the same way. `MLTileRuntime` is the real one; tests stand in fakes.
class TileModel {
public:
    virtual ~TileModel() = default;

    virtual const std::string& modelVersion() const = 0;
    virtual int side() const = 0;

    // One tile of exactly 3 × side × side values through the model; the output has as many.
    virtual std::vector<float> denoiseTile(std::span<const float> tile) const = 0;

    // Several tiles at once, laid one after another in `tiles` (a multiple of 3 × side × side
    // values); their outputs are written to `outputs` in the same order (as many values). As one
    // batch or side by side, as the model runs best. When tiles fail, the error of the first
    // failing one (in order) is thrown. The plain form runs them one after another.
    virtual void denoiseTiles(std::span<const float> tiles, std::span<float> outputs) const
    {
        const std::size_t count = 3 * std::size_t(side()) * std::size_t(side());
        for (std::size_t at = 0; at + count <= tiles.size(); at += count) {
            const std::vector<float> output = denoiseTile(tiles.subspan(at, count));
            std::copy(output.begin(), output.end(), outputs.begin() + std::ptrdiff_t(at));
        }
    }

    // The memory one more tile in flight costs inside the model, beyond its input and output
    // arrays; 0 when unknown.
    virtual std::size_t workingBytesPerTile() const { return 0; }
};

}  // namespace brisane
