#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Each straight component c of (r, g, b, a) becomes min(max(c, minimum), maximum); the result is
// premultiplied by the clamped alpha. NaN becomes the minimum (a clamp exists to keep the
// following stages in a valid range).
RenderImage colorClamp(const RenderImage& input, const std::array<float, 4>& minimum, const std::array<float, 4>& maximum);

}  // namespace brisane
