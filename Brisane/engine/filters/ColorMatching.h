#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// Colour matching between the working space (linear extended sRGB) and a named space: the
// matrix between the primaries and the space's transfer curve (WorkingSpaceConversion), on
// straight colour, alpha kept. Matching into the working space from linear sRGB is the identity.
RenderImage colorMatchedToWorkingSpace(const RenderImage& input, NamedColorSpace from);
RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, NamedColorSpace to);

}  // namespace brisane
