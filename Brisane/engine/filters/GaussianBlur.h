#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Gaussian blur with standard deviation `radius` pixels (the platform's blur radius), every
// component of the premultiplied pixels. The kernel is sampled at whole-pixel offsets k,
// |k| ≤ h = ceil(3 · radius), weights exp(−k² / (2 radius²)) normalised to sum 1, applied
// separably (rows, then columns) in a fixed order, so a pixel's value never depends on the band
// or region it was computed in.
// Edge policy: transparent outside the input's extent (pixels beyond the edge count as zero),
// and the result spreads h pixels beyond it. Callers wanting the edge repeated clamp the input
// to its extent first and crop the result (the chain's "blur clamped to extent").
// A radius that is not positive and finite, or too small to reach a neighbour (h = 0), returns
// the input; so does a radius above `maximumBlurRadius`, whose halo could not be sized in pixel
// coordinates (a stored recipe may hold any number).
//
// Radii above 8 (mask feathers and dehaze proxies reach hundreds of full-size pixels) are
// computed on a coarser grid so the cost stays flat: the input is box-averaged over cells of
// f × f pixels (f = 2^k with radius / f in 2…4, cells aligned to multiples of f in image
// coordinates so any region gives the same pixels), blurred there by σ' with
// f² σ'² = radius² − (f² − 1) / 12 − f² / 6 (removing the variance the box and the bilinear
// return add), and interpolated bilinearly back. The result's variance equals radius²; the
// shape differs from the sampled Gaussian by well under 1 % of the signal. The extent is the
// same as the direct blur's.
RenderImage gaussianBlur(const RenderImage& input, double radius);

// About a million pixels, far wider than any image the engine renders.
inline constexpr double maximumBlurRadius = 1 << 20;

// The sampled Gaussian at any radius, whatever it costs (2h + 1 taps per pass).
RenderImage gaussianBlurDirect(const RenderImage& input, double radius);

// The blur clamped to the extent: the input clamped to its extent, blurred, cropped back to the
// input's extent. On the coarse grid the clamp is read through (edge pixels looked up, not
// copied outward), so a radius as large as the image holds no buffer larger than the image;
// the pixels are those of the plain construction.
RenderImage gaussianBlurClampedToExtent(const RenderImage& input, double radius);

// The Rec. 709 luma Y = 0.2126 R + 0.7152 G + 0.0722 B of the input clamped to its extent,
// blurred as gaussianBlur blurs (the same sampled kernel below radius 8, the same coarse grid
// above), on one plane instead of four components, cropped back to the input's extent: grey
// (Y', Y', Y') with alpha 1. For an opaque input this is the luma of
// gaussianBlurClampedToExtent (luma and blur are both linear) up to float rounding, at a
// quarter of the work. The edge is repeated by looking up edge pixels, never by materialising
// the clamp. A radius the blur refuses gives the unblurred luma.
RenderImage lumaGaussianBlurClampedToExtent(const RenderImage& input, double radius);

}  // namespace brisane
