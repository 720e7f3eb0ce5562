#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct NegativeConversionRecipe;

// The blur radius of the unsharp mask in the render's pixels: max(detail scale, 0.01) ×
// max(unsharpRadius, 0.1), capped at the long side of `extent` (a stored radius may be any
// number, and a wider blur of an image clamped to its extent changes nothing more). Not a
// number when either value is not.
double unsharpBlurRadius(double unsharpRadius, double detailScale, const PixelRect& extent);

// The unsharp mask, when `unsharpAmount` is above 0: the kit's unsharp mask (its blur clamped
// to the extent, so the frame's edge gains no bright or dark band) with unsharpBlurRadius and
// intensity unsharpAmount / 100, of which only the luminosity is kept (luminosity blend of the
// sharpened image over the input), so colour edges do not fringe; cropped to the input's
// extent. The input itself otherwise, and when the mask changes nothing (a radius or intensity
// the kit refuses).
RenderImage applyUnsharp(const RenderImage& image, const NegativeConversionRecipe& recipe, double detailScale);

}  // namespace brisane
