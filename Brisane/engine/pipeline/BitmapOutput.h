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

// The 8-bit sRGB bitmap of a working-space image: bit for bit
// `renderedBitmap(colorMatchedFromWorkingSpace(image, NamedColorSpace::sRGB), region, PixelDepth::uint8,
// colorSpace, settings)`, without the float curve for opaque pixels: their codes come from the
// linear values through a table of thresholds. `colorSpace` is the sRGB space the image is
// tagged with. The match and the write took a third of a 24-megapixel preview's time: on one
// thread the preview of a black-and-white negative took 420 ms that way, 345 ms this way.
Image renderedSrgbByteBitmap(const RenderImage& image, const PixelRect& region, const ColorSpace& colorSpace,
                             const RenderSettings& settings);

// The pixel at (x, y) of a bitmap made by `bitmapFromBuffer`, as engine coordinates
// would name it: row = maxY − 1 − y. Handy for tests and read-backs.
int bitmapRowForY(const PixelRect& region, int y);

}  // namespace brisane
