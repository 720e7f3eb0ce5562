#pragma once

#include <cstdint>

#include "app/dng/DNGPixelSource.h"

namespace quessel {

// How a linear DNG's pixels are cut into separately compressed blocks: tiles of 256 by 256
// pixels (only as tall as needed, in steps of 16, for an image under 256 rows), or, for an
// image narrower than a tile, strips of the whole width. (DNG readers take a tile that is wider
// than the image as a misaligned one, and TIFF tile sizes must be multiples of 16.) A strip
// holds at most 65535 rows, the most one lossless JPEG frame can.
struct DNGTileLayout {
    static constexpr std::int64_t tileSize = 256;
    static constexpr std::int64_t maximumFrameRows = 65535;

    bool tiled = true;
    std::int64_t blockWidth = 0;   // the frame size of every block (edge tiles are padded)
    std::int64_t blockHeight = 0;
    std::int64_t blocksAcross = 0;
    std::int64_t blocksDown = 0;
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;

    static DNGTileLayout of(std::int64_t width, std::int64_t height);

    std::int64_t blockCount() const { return blocksAcross * blocksDown; }
    // The pixels of block `index` (row by row, left to right) that lie inside the image.
    DNGPixelRegion regionOf(std::int64_t index) const;
    // The size of the block's lossless JPEG frame: the whole tile, or the strip's own rows.
    std::int64_t frameHeightOf(std::int64_t index) const;
};

}  // namespace quessel
