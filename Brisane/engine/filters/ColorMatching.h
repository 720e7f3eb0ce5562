#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// Colour matching between the working space (linear extended sRGB) and a named space: the
// matrix between the primaries and the space's transfer curve (WorkingSpaceConversion), on
// straight colour, alpha kept. Matching into the working space from linear sRGB is the identity.
RenderImage colorMatchedToWorkingSpace(const RenderImage& input, NamedColorSpace from);
RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, NamedColorSpace to);

// Either way for any colour space: a named space as above; an ICC profile (RGB or grey) through
// a Little CMS transform between the profile and linear sRGB (D65, unbounded float, relative
// colorimetric intent), on straight colour, alpha kept. A profile Little CMS cannot read, or of
// another colour model, is taken as sRGB.
RenderImage colorMatchedToWorkingSpace(const RenderImage& input, const ColorSpace& from);
RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, const ColorSpace& to);

// A decoded bitmap as a working image: imageFromBitmap, then matched from the bitmap's own
// colour space (its embedded profile or the named space its decoder gave it).
RenderImage workingImageFromBitmap(const Image& bitmap);

}  // namespace brisane
