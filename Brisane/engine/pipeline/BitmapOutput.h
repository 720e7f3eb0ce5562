#pragma once

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// Rendered pixels as a bitmap: RGBA, alpha premultiplied, top row first, tagged with
// `colorSpace` (the caller has already matched the pixels into it). Integer formats clamp to
// 0…1 and round to nearest; NaN becomes 0 (float-to-integer conversion of a non-finite value is
// undefined). The float format keeps the values as they are.
Image bitmapFromBuffer(const PixelBuffer& pixels, PixelDepth depth, const ColorSpace& colorSpace);

// The pixel at (x, y) of a bitmap made by `bitmapFromBuffer`, as engine coordinates
// would name it: row = maxY − 1 − y. Handy for tests and read-backs.
int bitmapRowForY(const PixelRect& region, int y);

}  // namespace brisane
