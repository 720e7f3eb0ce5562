#pragma once

#include "Brisane/engine/pipeline/PixelRect.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// A grey mask bitmap (row 0 at the top) placed with its lower-left corner at the image-space
// origin, scaled by (scaleX, scaleY) and seen within `extent`. Byte b is the mask value b / 255
// in red, green and blue (no transfer curve: a mask is linear), alpha 1.
//
// An 8-bit single-channel bitmap is sampled as a generator, so it fuses with the point stages
// around it instead of being materialised: output pixel centre p shows the bitmap at p / scale,
// interpolated bilinearly between the four nearest bitmap pixel centres, with the bitmap's edge
// rows and columns repeated outward (a mask keeps its value up to the edge instead of fading
// into transparency). Any other bitmap is read by `imageFromBitmap` and moved by `transformed`.
// A null or empty bitmap, or a scale that is not positive and finite, gives the null image.
RenderImage scaledGrayBitmap(const Image& bitmap, double scaleX, double scaleY, const PixelRect& extent);

}  // namespace brisane
