#pragma once

// Included by the loader's sources only (DecodedRaster brings in OpenCV).

#include "Brisane/io/DecodedRaster.h"

namespace brisane {

// Leaves out an alpha channel that hides every pixel of the decoded image (0 everywhere), so that
// the colours it covers are the picture; true when it did. Such an alpha is no transparency a
// negative has (a writer's unused channel, a palette whose only entry is marked transparent), and
// under it the conversion would have nothing to show. Any other alpha is kept as it is; an opaque
// pixel ends the look, so an ordinary image with alpha costs a few samples.
bool dropAlphaHidingEveryPixel(DecodedRaster& raster);

}  // namespace brisane
