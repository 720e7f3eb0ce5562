#pragma once

#include <climits>
#include <cstdint>
#include <optional>

#include "Brisane/io/LosslessJpegFrame.h"

namespace brisane {

// A lossless-JPEG DNG's photosites as LibRaw 0.20's loading (lossless_dng_load_raw) lays them
// out. Tiles of tileWidth × tileLength photosites follow one another left to right, then top down,
// each a lossless JPEG frame whose photosites are placed row by row from the tile's corner, a row
// wrapping at the tile's width (or at the raw width, if that is less); photosites beyond the raw
// image are dropped. The tiles' offsets are read one after another from the data offset. A tile
// length of INT_MAX or more means no tiles: one frame at the data offset itself, for the whole
// image (of a DNG in strips, LibRaw reads the first strip only).
struct LosslessDngLayout {
    std::uint32_t rawWidth = 0;
    std::uint32_t rawHeight = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    bool mosaic = true;                     // a colour filter array (LibRaw's filters are set)
    std::uint32_t samplesPerPhotosite = 1;  // LibRaw's tiff_samples

    bool tiled() const { return tileLength < static_cast<std::uint32_t>(INT_MAX); }
};

// Where a tile's first photosite goes.
struct LosslessDngTile {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    bool operator==(const LosslessDngTile&) const = default;
};

// LibRaw's walk over the tiles: each tile it reads, in its order and by its 32-bit arithmetic.
class LosslessDngTileWalk {
public:
    explicit LosslessDngTileWalk(const LosslessDngLayout& layout) : layout_(layout) {}

    // The next tile LibRaw reads; nothing once it has read the last, or once the walk proves
    // endless.
    std::optional<LosslessDngTile> next();

    // Whether the walk went on past one tile for each photosite of the image: tiles of no width or
    // no length, which LibRaw would go on reading until a header failed (or any tile of an image
    // of no photosites).
    bool endless() const { return endless_; }

private:
    LosslessDngLayout layout_;
    LosslessDngTile tile_;
    std::uint64_t walked_ = 0;
    bool endless_ = false;
};

// Whether LibRaw's placement of `frame` at `tile` writes every photosite of the tile that lies in
// the raw image, with each photosite's samples taken from the frame row being placed and the
// frame's rows falling on the tile's (one or more tile rows to a frame row, or one or more frame
// rows to a tile row), and places no more rows than the tile has. A tile at the image's right or
// bottom edge may hold the padding DNG gives it; one at the bottom may also end where the image
// ends. The one frame of an image without tiles may run past the image's last row.
bool frameFillsTile(const LosslessJpegFrame& frame, const LosslessDngLayout& layout, const LosslessDngTile& tile);

// Whether LibRaw's placement of `frame`, an extended sequential DCT frame (the lossy frames some
// cinema cameras store under the lossless-JPEG compression), at `tile` writes every photosite of
// the tile that lies in the raw image and no row beyond the tile. LibRaw decodes the frame's
// whole 8 × 8 blocks of one component and places the block at frame row r, column c at tile row
// 2r + ⌊c / tileWidth⌋, column c mod tileWidth, its eight rows two apart: the left half of a
// frame twice the tile's width gives the tile's even rows, its right half the odd ones, and the
// frame is half the tile's length (half the rows the image has left, for a tile at the bottom).
// An image without tiles gets even rows only; photosites of several samples take more values than
// a block holds.
bool dctFrameFillsTile(const LosslessJpegFrame& frame, const LosslessDngLayout& layout, const LosslessDngTile& tile);

}  // namespace brisane
