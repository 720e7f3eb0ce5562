#pragma once

// The chessboard (8-neighbour) distance of every pixel of a mask to its nearest set pixel, in two
// raster passes: 0 on set pixels, width + height where the mask has no set pixel at all. The sky
// expansion measures how far a pixel lies from the sky core with it, the colour-guided upsampling
// how deep a dark component reaches into the labelled area.

#include <cstdint>
#include <span>
#include <vector>

namespace quessel {

// `mask` holds width × height entries, non-zero where set. Empty when a side is below 1, the mask
// has another length, or width + height does not fit 32 bits.
std::vector<std::int32_t> chessboardDistanceMap(std::span<const std::uint8_t> mask, std::int64_t width,
                                                std::int64_t height);

}  // namespace quessel
