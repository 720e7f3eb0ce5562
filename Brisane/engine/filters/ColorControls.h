#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The colour controls filter, defined for this engine (the platform documents the three
// operations, not the values they act on): they act on sRGB-encoded values, so the contrast
// pivot 0.5 is a perceptual mid grey and brightness steps are even to the eye. For each pixel,
// with e = the sRGB encoding of the straight working colour (odd-extended for negatives):
//   saturation:  Y = 0.2126 e_r + 0.7152 e_g + 0.0722 e_b;  e = Y + (e − Y) · saturation
//   brightness:  e = e + brightness
//   contrast:    e = (e − 0.5) · contrast + 0.5
// then decoded back to linear; alpha is kept. Grey stays grey under saturation; saturation 1,
// brightness 0 and contrast 1 give the input back (up to float rounding of the curves).
// Non-finite parameters leave the image unchanged.
struct ColorControls {
    double saturation = 1;
    double brightness = 0;
    double contrast = 1;
};

RenderImage colorControls(const RenderImage& input, const ColorControls& controls);

}  // namespace brisane
