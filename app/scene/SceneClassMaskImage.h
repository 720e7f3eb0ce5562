#pragma once

// The grey mask of a token selection of one scene-element kind, made from a finished scene
// analysis: 255 where the pixel belongs to the selection, 0 elsewhere, at the result's proxy size.

#include <span>
#include <string>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisResult.h"

namespace quessel {

// For `water` the pixels whose water-surface subtype is one of the selected ids; for the other
// kinds the pixels whose resolved class is one of them and that are not on the water surface. A
// selection of no class id is an all-zero mask, not an error. Throws what makeGrayMaskImage
// throws (a result whose size does not hold its maps).
brisane::Image makeSceneClassMaskImage(const RVSceneAnalysis::Result& result, brisane::MaskKind kind,
                                       std::span<const std::string> tokens);

}  // namespace quessel
