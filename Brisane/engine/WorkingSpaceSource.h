#pragma once

#include "Brisane/engine/pipeline/PixelRect.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// A decoded bitmap as an engine image in the working space (linear extended sRGB), extent
// (0, 0, width, height): wrapped, not copied, and colour-matched from the bitmap's colour space
// (a named space, or its embedded ICC profile through Little CMS) on the way in. A null bitmap
// gives the null image.
RenderImage workingSpaceImage(const Image& bitmap);

// A bitmap of `region` of `image` in `colorSpace`, named or ICC, premultiplied RGBA of `depth`.
// A null image for an empty or infinite region or a profile Little CMS cannot use.
Image bitmapInColorSpace(const RenderContext& context, const RenderImage& image, const PixelRect& region,
                         PixelDepth depth, const ColorSpace& colorSpace);

}  // namespace brisane
