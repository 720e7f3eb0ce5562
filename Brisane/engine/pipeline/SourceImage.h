#pragma once

#include <memory>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// A bitmap as an engine image with extent (0, 0, width, height); the bitmap's top row is the
// row of largest y. Samples are read as they are stored, normalised to 0…1 (8- and 16-bit) or
// taken as they are (float); grey is spread to red, green and blue; no alpha means opaque; straight
// alpha is premultiplied. No colour matching happens here (see ColorMatching.h).
RenderImage imageFromBitmap(const Image& bitmap);

// Pixels already in the working format, kept alive by the image.
RenderImage imageFromBuffer(std::shared_ptr<const PixelBuffer> pixels);

// One colour everywhere (the infinite plane) or within `extent`.
RenderImage constantColor(Rgba color, const PixelRect& extent = PixelRect::infinite());

}  // namespace brisane
