#pragma once

#include <cstdint>
#include <vector>

#include "Brisane/engine/masks/RangeCubeMemo.h"
#include "Brisane/engine/masks/RangeLattice.h"
#include "Brisane/engine/pipeline/PixelRect.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/MaskColorSample.h"

namespace brisane {

struct MaskComponent;

// The first-version colour-range membership of a linear RGB colour: its L*a*b* (D65) colour
// against `samples` with the component's colourTolerance and colourFeather, by the first range
// semantics (full within the tolerance of the nearest of the first eight finite samples, a soft
// step over the feather beyond it, everything from a tolerance of 300 on). Non-finite colours
// give 0.
double colorRangeMembership(const std::vector<MaskColorSample>& samples, const MaskComponent& component, double r,
                            double g, double b);

// The range mask of an encoded lattice: the 49-point lattice of `membership` under
// (`membership kind`, encoded, 49, `words`) from the memo (built and stored on a miss), looked
// up with the sRGB-encoded colours of `image` (linear, working space), cropped to `rect`.
RenderImage rangeMaskCubeImage(const RenderImage& image, RangeCubeKey::Membership kind, std::vector<std::uint64_t> words,
                               const RangeMembership& membership, RangeCubeMemo& memo, const PixelRect& rect);

// The component's edge feather e (−1…1; beyond counts as ±1) on a mask: e = 0 returns the mask
// as it is. Otherwise the mask, cropped to `rect` with its edges repeated outward, is blurred
// with radius min(|e|, 1) · 0.025 · max(rect width, rect height) and mapped to 2v (e > 0) or
// 2v − 1 (e < 0), clamped to 0…1: a positive feather grows the mask (everything the blur covers
// at half strength or more becomes fully selected) and softens its outer edge, a negative one
// shrinks it in the same measure. The result has an infinite extent; callers crop it.
RenderImage applyComponentEdgeFeather(const RenderImage& mask, const MaskComponent& component, const PixelRect& rect);

}  // namespace brisane
