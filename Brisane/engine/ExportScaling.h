#pragma once

#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The image an export reads back: the positive itself when no long edge is asked for or its
// long side already fits; otherwise the positive, its edge pixels repeated outward, scaled
// with Lanczos by s = maxLongEdge / L (L its longer side) and cropped to
//   origin (round(s · minX), round(s · minY)),
//   size   (maxLongEdge, S') for a landscape or square frame, (S', maxLongEdge) for a portrait,
// with S' = round(s · short side), at least 1 (rounding halves away from zero), then made
// opaque inside that rectangle. The long side is therefore exactly `maxLongEdge`.
// `maxLongEdge` must be at least 1 (the entry points refuse smaller values).
RenderImage exportScaledImage(const RenderImage& positive, std::optional<int> maxLongEdge);

}  // namespace brisane
