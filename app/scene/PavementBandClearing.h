#pragma once

// The second pass of family refinement: a flat, low-saturation band that both the full-frame and
// the resolved map call pavement (191), lying along the bottom edge, colour-continuous with a large
// region both maps call class 1 and touched by that region along most of its width and height, is
// cleared (set to no class at the end of the assembly) instead of staying pavement.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneFamilyRefinement {

// One flag a pixel (true = clear it). Empty for a side below 1 or an overflowing size; all false
// when a map or the evidence does not hold width × height entries, the features are invalid, any
// pixel's crop evidence is inconsistent (more than nine covering geometries, more valid votes than
// covering ones, or more water, class-16 and tree votes together than valid ones), or no large
// class-1 region exists.
std::vector<bool> clearPavementBandsBesideClassOne(const RVSceneImageFeatures& features,
                                                   std::span<const SceneClassID> fullClassIDs,
                                                   std::span<const SceneClassID> resolvedClassIDs,
                                                   std::span<const RVSceneRawCropEvidence> rawCropEvidence);

}  // namespace quessel::RVSceneFamilyRefinement
