#include "Brisane/io/LosslessDngTiles.h"

#include <algorithm>

namespace brisane {

std::optional<LosslessDngTile> LosslessDngTileWalk::next()
{
    if (endless_ || tile_.row >= layout_.rawHeight)
        return std::nullopt;
    if (walked_ == std::uint64_t(layout_.rawWidth) * layout_.rawHeight) {
        endless_ = true;
        return std::nullopt;
    }
    ++walked_;
    const LosslessDngTile tile = tile_;
    // LibRaw's step, wrapping as its unsigned 32-bit counters do.
    tile_.column += layout_.tileWidth;
    if (tile_.column >= layout_.rawWidth) {
        tile_.row += layout_.tileLength;
        tile_.column = 0;
    }
    return tile;
}

bool frameFillsTile(const LosslessJpegFrame& frame, const LosslessDngLayout& layout, const LosslessDngTile& tile)
{
    if (frame.width < 1 || frame.height < 1 || frame.components < 1)
        return false;
    const auto width = static_cast<std::uint32_t>(frame.width);
    const auto components = static_cast<std::uint32_t>(frame.components);
    const std::uint32_t samples = layout.samplesPerPhotosite;
    // Photosites placed from each frame row, as LibRaw counts them: a mosaic's frame interleaves
    // neighbouring photosites as components (two samples each for Fuji's two-layer sensors); a
    // frame of several components whose rows hold a whole image row of single-sample photosites
    // is placed sample by sample.
    std::uint32_t perRow = width;
    if (layout.mosaic) {
        perRow *= components;
        if (samples == 2)
            perRow /= 2;
    }
    if (samples == 1 && components > 1 && components * perRow == layout.rawWidth)
        perRow *= components;
    if (std::uint64_t(perRow) * samples > std::uint64_t(width) * components)
        return false;  // photosites would take samples beyond the row's
    // The frame's rows must fall on the tile's: LibRaw wraps them at its width, whatever the frame
    // says (a frame padded wider than the image it alone holds lands askew).
    const std::uint32_t rowWidth = std::min(layout.tileWidth, layout.rawWidth);
    if (perRow == 0 || rowWidth == 0 || (perRow % rowWidth != 0 && rowWidth % perRow != 0))
        return false;
    const std::uint64_t placed = std::uint64_t(perRow) * static_cast<std::uint32_t>(frame.height);
    const std::uint64_t rowsInImage = layout.rawHeight - std::min(tile.row, layout.rawHeight);
    if (!layout.tiled())
        return placed >= rowWidth * rowsInImage;  // rows past the image's end are dropped
    return placed >= rowWidth * std::min<std::uint64_t>(layout.tileLength, rowsInImage)
        && placed <= std::uint64_t(rowWidth) * layout.tileLength;
}

bool dctFrameFillsTile(const LosslessJpegFrame& frame, const LosslessDngLayout& layout, const LosslessDngTile& tile)
{
    constexpr std::uint32_t block = 8;
    if (!layout.tiled() || layout.samplesPerPhotosite != 1 || frame.components != 1 || frame.width < 1
        || frame.height < 1)
        return false;
    if (layout.tileWidth == 0 || layout.tileWidth % block != 0
        || static_cast<std::uint32_t>(frame.width) != std::uint64_t(2) * layout.tileWidth)
        return false;
    const std::uint64_t placedRows = 2 * (static_cast<std::uint32_t>(frame.height) / block * block);
    const std::uint64_t rowsInImage = layout.rawHeight - std::min(tile.row, layout.rawHeight);
    return placedRows >= std::min<std::uint64_t>(layout.tileLength, rowsInImage) && placedRows <= layout.tileLength;
}

}  // namespace brisane
