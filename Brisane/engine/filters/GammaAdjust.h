#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Each straight colour channel c becomes sign(c) · |c|^power (the power law, odd-extended so
// negative values stay finite); alpha is kept. A non-finite or non-positive power leaves the
// image unchanged.
RenderImage gammaAdjust(const RenderImage& input, double power);

}  // namespace brisane
