#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Porter–Duff style compositing operators on premultiplied pixels, every component (alpha
// included), input image s over background d. The result's extent is the union of both extents
// (outside an extent an image is transparent black). Nothing is clamped.
//   addition:  s + d            (two opaque images give alpha 2; a colour matrix restores it)
//   multiply:  s · d
//   minimum:   min(s, d)
//   maximum:   max(s, d)
//   source over: s + d (1 − s_a)
RenderImage additionCompositing(const RenderImage& input, const RenderImage& background);
RenderImage multiplyCompositing(const RenderImage& input, const RenderImage& background);
RenderImage minimumCompositing(const RenderImage& input, const RenderImage& background);
RenderImage maximumCompositing(const RenderImage& input, const RenderImage& background);
RenderImage sourceOverCompositing(const RenderImage& input, const RenderImage& background);

}  // namespace brisane
