/*
 * Gives each pixel its distance to the nearest non-zero mask pixel, a step to any of the eight
 * neighbours counting as one. Set pixels start at 0 and the others above every real distance; a
 * forward and then a backward pass lower the values in place.
 */
#include "app/scene/ChessboardDistance.h"

#include <algorithm>
#include <limits>

namespace quessel {

std::vector<std::int32_t> chessboardDistanceMap(std::span<const std::uint8_t> mask, std::int64_t width,
                                                std::int64_t height)
{
    // Sizes that do not match give an empty map. 7 bytes for 3 by 2 pass 7 / 3 == 2 but leave a
    // remainder.
    if (width < 1 || height < 1 || width + height > std::numeric_limits<std::int32_t>::max()
        || std::int64_t(mask.size()) / width != height || std::int64_t(mask.size()) % width != 0)
        return {};
    // Real distances stay below the longer side: at most 3 in a 4 by 3 mask, where far is 7. A
    // mask with nothing set keeps far everywhere.
    const auto far = std::int32_t(width + height);
    std::vector<std::int32_t> distance(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        distance[i] = mask[i] ? 0 : far;

    const auto at = [&](std::int64_t x, std::int64_t y) -> std::int32_t& { return distance[std::size_t(y * width + x)]; };
    // Forward: left, upper left, up, upper right.
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            std::int32_t d = at(x, y);
            if (x > 0)
                d = std::min(d, at(x - 1, y) + 1);
            if (y > 0) {
                d = std::min(d, at(x, y - 1) + 1);
                if (x > 0)
                    d = std::min(d, at(x - 1, y - 1) + 1);
                if (x + 1 < width)
                    d = std::min(d, at(x + 1, y - 1) + 1);
            }
            at(x, y) = d;
        }
    // Backward: right, lower left, down, lower right.
    for (std::int64_t y = height - 1; y >= 0; --y)
        for (std::int64_t x = width - 1; x >= 0; --x) {
            // For the mask 0 1 0 the forward pass leaves 4 0 1; this one lowers the 4 to 1.
            std::int32_t d = at(x, y);
            if (x + 1 < width)
                d = std::min(d, at(x + 1, y) + 1);
            if (y + 1 < height) {
                d = std::min(d, at(x, y + 1) + 1);
                if (x > 0)
                    d = std::min(d, at(x - 1, y + 1) + 1);
                if (x + 1 < width)
                    d = std::min(d, at(x + 1, y + 1) + 1);
            }
            at(x, y) = d;
        }
    return distance;
}

}  // namespace quessel
