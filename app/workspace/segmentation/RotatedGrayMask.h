#pragma once

// Turning a grey mask by quarter turns with byte copies only, so every mask value stays exact.

#include <cstdint>
#include <optional>

#include "Brisane/platform/Image.h"

namespace quessel {

// The mask turned by `degrees` (reduced into 0…359; a value that is no multiple of 90 turns like
// 90): 90 turns it clockwise as seen on screen, 270 counter-clockwise, 180 reverses both axes.
// A turn of 0 gives the very image. None when the image is not one 8-bit channel or is empty.
// The source is read row by row with its own stride; the result is a packed grey mask.
std::optional<brisane::Image> rotatedGrayMask(const brisane::Image& image, std::int64_t degrees);

}  // namespace quessel
