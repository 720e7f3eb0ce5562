#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Straight colour c becomes 1 − c per channel (values above 1 become negative: the working space
// is extended); alpha is kept.
RenderImage colorInvert(const RenderImage& input);

}  // namespace brisane
