#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Each colour channel is multiplied by 2^ev (a linear gain, so it applies to premultiplied
// values directly); alpha is kept. A non-finite ev leaves the image unchanged.
RenderImage exposureAdjust(const RenderImage& input, double ev);

}  // namespace brisane
