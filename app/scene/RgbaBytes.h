#pragma once

// An image's pixels as premultiplied 8-bit sRGB RGBA bytes at its own size, rows top first with
// nothing between them: how the colour-guided upsampling and the SAM delineation read an image.
// Drawn through the library's drawing helper without interpolation, so colour matching and
// premultiplication are those of every other feature.

#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/platform/Image.h"

namespace quessel {

// 4 × width × height bytes; nothing for a null image, an image without pixels, or when the
// drawing fails.
std::optional<std::vector<std::uint8_t>> rgbaBytes(const brisane::Image& image);

}  // namespace quessel
