#pragma once

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Image.h"

namespace brisane {

struct RenderSettings;

// Rendered pixels as a bitmap: RGBA, alpha premultiplied, top row first, tagged with
// `colorSpace` (the caller has already matched the pixels into it). Integer formats clamp to
// 0…1 and round to nearest; NaN becomes 0 (float-to-integer conversion of a non-finite value is
// undefined). The float format keeps the values as they are.
Image bitmapFromBuffer(const PixelBuffer& pixels, PixelDepth depth, const ColorSpace& colorSpace);

// The same bitmap as `bitmapFromBuffer(render(image, region, settings), depth, colorSpace)`,
// written band by band as the render's final pass produces them, so no float copy of the whole
// region is ever held (bench/RenderChainBench: the 24-megapixel export's engine peak went from
// 384 MB, the float result, to the bands in flight). A null bitmap for an empty region.
Image renderedBitmap(const RenderImage& image, const PixelRect& region, PixelDepth depth, const ColorSpace& colorSpace,
                     const RenderSettings& settings);

// The pixel at (x, y) of a bitmap made by `bitmapFromBuffer`, as engine coordinates
// would name it: row = maxY − 1 − y. Handy for tests and read-backs.
int bitmapRowForY(const PixelRect& region, int y);

}  // namespace brisane
