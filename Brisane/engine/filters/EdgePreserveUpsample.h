#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Edge-preserving upsampling of a small image (a low-resolution mask) to the extent of a guide
// image, defined for this engine as joint bilateral upsampling (Kopf et al. 2007); the platform
// names the filter and its sigmas but gives no formula.
//
// The small image is stretched over the guide's extent: small pixel (i, j) covers the guide
// area [i / sx, (i + 1) / sx) × [j / sy, (j + 1) / sy) with sx = small width / guide width (and
// sy likewise), and its guide luma Y_ij is the mean over that footprint of the guide's
// sRGB-encoded Rec. 709 luma. An output pixel p sits at the continuous small-grid position
// (u, v) = ((p_x + 0.5) sx − 0.5, (p_y + 0.5) sy − 0.5) (relative to the extents' origins) and
// takes the weighted mean of the 4 × 4 small pixels around it (indices clamped to the small
// image: edge repeated), with weights
//   w = exp(−((i − u)² + (j − v)²) / (2 σs²)) · exp(−(Y_p − Y_ij)² / (2 σr²)),
// σs = `spatialSigma` small pixels (default 1) and σr = `lumaSigma` (default 0.15), where Y_p is
// the guide's encoded luma at p. Every component (premultiplied) is averaged. Where the guide is
// flat this is a smooth interpolation of the small image; across a guide edge the small pixels
// on the far side lose their weight, so the mask follows the guide's edge.
// The extent is the guide's. A null guide or small image returns the small image.
RenderImage edgePreserveUpsample(const RenderImage& guide, const RenderImage& small, double spatialSigma = 1.0,
                                 double lumaSigma = 0.15);

}  // namespace brisane
