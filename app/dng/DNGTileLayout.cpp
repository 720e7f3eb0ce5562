/*
 * Computes a block grid from the image size alone, then maps a block's index back to its pixels
 * and frame height.
 */
#include "app/dng/DNGTileLayout.h"

#include <algorithm>

namespace quessel {

// Both sizes must be at least 1, since the block sizes serve as divisors.
DNGTileLayout DNGTileLayout::of(std::int64_t width, std::int64_t height)
{
    DNGTileLayout layout;
    layout.imageWidth = width;
    layout.imageHeight = height;
    layout.tiled = width >= tileSize;
    layout.blockWidth = layout.tiled ? tileSize : width;
    // 100 rows give tiles 112 high.
    const std::int64_t rowsInSteps = (height + 15) / 16 * 16;
    layout.blockHeight = layout.tiled ? std::min(tileSize, rowsInSteps) : std::min(height, maximumFrameRows);
    layout.blocksAcross = (width + layout.blockWidth - 1) / layout.blockWidth;
    layout.blocksDown = (height + layout.blockHeight - 1) / layout.blockHeight;
    return layout;
}

DNGPixelRegion DNGTileLayout::regionOf(std::int64_t index) const
{
    const std::int64_t x = (index % blocksAcross) * blockWidth;
    const std::int64_t y = (index / blocksAcross) * blockHeight;
    // At width 600, block 2 starts at x 512 and keeps 88 columns.
    return {x, y, std::min(blockWidth, imageWidth - x), std::min(blockHeight, imageHeight - y)};
}

std::int64_t DNGTileLayout::frameHeightOf(std::int64_t index) const
{
    return tiled ? blockHeight : regionOf(index).height;
}

}  // namespace quessel
