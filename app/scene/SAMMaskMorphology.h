#pragma once

// Small raster steps of the SAM delineation between the model stages and a family's final proxy
// mask: grid masks brought to proxy size, the footprint of the accepted seed components, the
// background connected to the image border, small enclosed holes absorbed (water), and a mask
// extended downwards (sky). Pure functions; none logs or throws.
//
// Grid-to-proxy resampling samples cell centres: proxy pixel (c, r) takes grid cell
// (min((2c + 1) · gridWidth / (2 · proxyWidth), gridWidth − 1), the same for rows), integer
// division. Proxy masks hold 255 (set) or 0 (clear); boolean maps hold 1 or 0 per pixel.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

// 255 where the sampled grid cell is non-zero, else 0. Empty when a size is not positive or the
// grid mask does not hold gridWidth × gridHeight cells.
std::vector<std::uint8_t> nearestUpsampledMask(std::span<const std::uint8_t> gridMask, std::int64_t gridWidth,
                                               std::int64_t gridHeight, std::int64_t proxyWidth,
                                               std::int64_t proxyHeight);

// The member cells of the components dilated once in all eight directions (from the original
// marks only), resampled to the proxy. Members off the grid are ignored.
std::vector<std::uint8_t> dilatedSeedFootprint(std::span<const SeedComponent> components, std::int64_t gridWidth,
                                               std::int64_t gridHeight, std::int64_t proxyWidth,
                                               std::int64_t proxyHeight);

// 1 for every clear pixel 4-connected through clear pixels to the image border. Empty for an
// empty image; all 0 when the mask does not hold width × height pixels.
std::vector<std::uint8_t> borderConnectedBackground(std::span<const std::uint8_t> mask, std::int64_t width,
                                                    std::int64_t height);

// The hole-size limit of absorbEnclosedHoles: 256 pixels below 64,000 pixels, else one
// two-hundred-and-fiftieth of the image.
std::int64_t enclosedHoleLimit(std::int64_t width, std::int64_t height);

// Sets to 255 every 4-connected clear region not connected to the border whose size is within
// enclosedHoleLimit; returns the number of pixels filled. A mask of the wrong length is left
// alone (0).
std::int64_t absorbEnclosedHoles(std::vector<std::uint8_t>& mask, std::int64_t width, std::int64_t height);

// A pixel is set when it or one of the `rows` pixels above it is set in the input. The input is
// returned unchanged when a size is not positive or its length is not width × height.
std::vector<std::uint8_t> extendDownward(std::span<const std::uint8_t> mask, std::int64_t rows, std::int64_t width,
                                         std::int64_t height);

}  // namespace quessel::RVSAMDelineation
