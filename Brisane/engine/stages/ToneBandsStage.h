#pragma once

#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/stages/ToneBandAmounts.h"

namespace brisane {

// The colour space the tone-band curve is looked up in.
enum class ToneBandSpace { linearSRGB, linearDisplayP3 };

// The tone bands (shadows, darks, lights, highlights) as one curve for all three channels, in
// linear Display P3 or linear sRGB as the caller asks. All four amounts 0 return the input
// itself. The chain passes centre 0.87 and half-width 0.35 for a positive source (linear sRGB)
// and 0.95 and 0.25 after the profile look (linear Display P3).
RenderImage applyToneBands(const RenderImage& image, const ToneBandAmounts& amounts, ToneBandSpace space,
                           double highlightsCentre, double highlightsHalfWidth);

// The 1024 × (red, green, blue) samples of the curve.
std::vector<float> toneBandSamples(const ToneBandAmounts& amounts, double highlightsCentre, double highlightsHalfWidth);

}  // namespace brisane
