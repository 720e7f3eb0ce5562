#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Blend modes in the general form of the compositing standards, source s (the input image) over
// backdrop b (the background), with straight colours Cs, Cb and alphas as, ab:
//   result colour (premultiplied) = (1 − ab) as Cs + (1 − as) ab Cb + as ab B(Cb, Cs)
//   result alpha = as + ab − as ab
// so two opaque images give exactly B(Cb, Cs). The extent is the union of both.
//   multiply:   B = Cb · Cs
//   divide:     B = Cb / Cs, and 0 where Cs ≤ 0 (a division by nothing gives no colour rather
//               than an infinity that would poison later stages)
//   luminosity: B = SetLum(Cb, Lum(Cs)) with Lum = 0.3 R + 0.59 G + 0.11 B, the backdrop's hue
//               and saturation with the source's luminosity; a channel pushed below 0 is
//               brought back towards the luminosity (the standard ClipColor, lower side only:
//               the extended working range keeps values above 1).
RenderImage multiplyBlendMode(const RenderImage& input, const RenderImage& background);
RenderImage divideBlendMode(const RenderImage& input, const RenderImage& background);
RenderImage luminosityBlendMode(const RenderImage& input, const RenderImage& background);

// Blend with mask: m = the mask's Rec. 709 luma clamped to 0…1 (NaN counts as 0); the result
// is background + (input − background) · m on premultiplied pixels, every component: where the
// mask is white the input shows, where black the background itself. The input is computed only
// where the mask is above 0: when it is the background through a run of point stages (PointRun)
// over the same extent, at those pixels alone, else over the bounding box of them in each band
// of a render. The extent is the union of the input's and the background's.
RenderImage blendWithMask(const RenderImage& input, const RenderImage& background, const RenderImage& mask);

// The smallest (largest) of a pixel's straight red, green and blue on all three channels,
// alpha kept.
RenderImage minimumComponent(const RenderImage& input);
RenderImage maximumComponent(const RenderImage& input);

}  // namespace brisane
