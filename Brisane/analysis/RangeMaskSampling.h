#pragma once

#include <array>
#include <vector>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class RenderContext;
class RenderImage;

// The range-mask sample of the patch about the normalised point (x, y) (0 at the left and top,
// 1 at the right and bottom) of a measuring image: the white-balance patch's geometry and
// read-back (MeasurementPatch.h), tested in this order:
//   no pixel in bounds, or a clipped share above 0.02                   clipped
//   fewer than 64 valid pixels, or fewer than 0.6 of the disk (rounded up)  insufficientSupport
//   a median channel, the luminance or the Lab value not finite         nonFinite
//   the medians' luminance below 0.002                                  tooDark
//   no valid pixel with a finite Lab value, or a non-finite distance    nonFinite
// The sample is the Lab value of the medians with the all-zero identifier; the tolerance is the
// 90th percentile of the valid pixels' Lab distances from it, times 1.15, held to 4…36. A point
// that is not finite or outside 0…1, and an image under one pixel, are insufficientSupport.
// Throws RangeMaskSampleError.
RangeMaskPatchMeasurement performRangeMaskPatchMeasurement(const RenderContext& context, const RenderImage& image,
                                                           double x, double y);

// The representative colours of a region's kept Lab colours (in visiting order): the seed is
// the first colour nearest the channel-wise median, then, up to `maximumCount` colours, the
// first colour farthest from every colour chosen so far, while that distance is above 0.
// `coverageSquared` receives the largest squared distance of a colour from its nearest chosen
// colour (0 without colours).
std::vector<std::array<double, 3>> representativeColors(const std::vector<std::array<double, 3>>& colors,
                                                        std::size_t maximumCount, double& coverageSquared);

// The range-mask sample of a normalised rectangle (y from the top; a negative width or height
// counts from the other corner) of a measuring image: the rectangle clamped to the unit square
// and mapped onto pixels, its box rendered band by band through `context` as linear sRGB, and
// a grid of at most 96 × 96 of its pixels visited from its top row down (strides
// ceil(width / 96) and ceil(height / 96)). Visited pixels with finite channels below 0.995
// whose luminance and Lab value are finite are kept: the 2nd and 98th percentiles of their
// luminance, the 25th and 75th of their lightness, their representative colours (at most 8,
// each with a new identifier) and the tolerance 1.15 × the coverage radius held to 4…299.
// Throws RangeMaskSampleError: nonFinite for a rectangle with a coordinate that is not finite,
// an image under one pixel, or a non-finite percentile or radius; insufficientSupport for a
// rectangle empty after clamping, a box whose larger side is under 0.004 of the image's long
// edge, or fewer than 48 kept pixels. Clipped pixels are only counted.
RangeMaskRegionMeasurement performRangeMaskRegionMeasurement(const RenderContext& context, const RenderImage& image,
                                                             const Rect& sourceRect);

}  // namespace brisane
