#pragma once

#include <optional>

#include "Brisane/engine/OrientationAndCrop.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

// Small pieces of the render chain (CoreImageConversionEngine::pipelineImage), kept apart so
// that they can be checked on their own.

// A frame rectangle given with the origin at the top left, as the chain's stages see it: in
// engine coordinates (origin bottom left) of a source `sourceHeight` pixels high, y = H − maxY.
std::optional<Rect> engineFrameRect(const std::optional<Rect>& frameRect, int sourceHeight);


}  // namespace brisane
