#pragma once

#include "Brisane/model/WhiteBalancePatchMeasurement.h"

namespace brisane {

class RenderContext;
class RenderImage;

// The white-balance patch about the normalised point (x, y) (0 at the left and top, 1 at the
// right and bottom) of a measuring image: its box read back as linear sRGB floats through
// `context` (MeasurementPatch.h), then tested in this order and summarised by the medians of
// the valid pixels' channels:
//   no pixel in bounds, or a clipped share above 0.02                  clipped
//   fewer than 64 valid pixels, or fewer than 0.6 of the disk (rounded up)  insufficientSupport
//   a median that is not finite                                         nonFinite
//   luminance 0.2126 R + 0.7152 G + 0.0722 B of the medians below 0.01  tooDark
//   chroma hypot(a*, b*) of the medians not finite                      nonFinite
//   chroma above 45                                                     tooSaturated
// A point that is not finite or lies outside 0…1, and an image under one pixel, are
// insufficientSupport. Throws WhiteBalanceError.
WhiteBalancePatchMeasurement performWhiteBalancePatchMeasurement(const RenderContext& context, const RenderImage& image,
                                                                 double x, double y);

}  // namespace brisane
