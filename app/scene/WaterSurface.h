#pragma once

// The layered water surface of one scene analysis: the proxy pixels that belong to water, each
// tagged with its subtype — 155 (sea), 148 (river) or 178 (other water).
//
// Seeds are the water-family components of the ownership map that the crops do not contradict,
// and components the crops called water at least twice. From their profiles (colour, brightness,
// saturation, gradient, texture) up to three growth rounds (WaterGrowthRound.h) spread the surface
// over unassigned pixels and, where the crops saw water, over pixels of other families; objects it
// encloses are absorbed whole, and small enclosed gaps are filled at the end. The result assembly
// calls it once an analysis, after family refinement.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/RVWaterMaskDiagnostics.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVWaterMask {

struct Output {
    std::vector<SceneClassID> classIDs;         // the ownership map exactly as passed in
    std::vector<SceneClassID> surfaceSubtypes;  // per pixel -1 (off the surface) or 148, 155, 178
    Diagnostics diagnostics;
};

// The surface over the grid of `features`. `classIDs` is the ownership map (the refined classes);
// `resolvedClassIDs` stands in for it when absent. `cropOverrode`, `winningVotes` and
// `voteMargins` are only checked for their length. Input that is not one consistent grid — a
// side below 1, an array of another length, a class id outside -1…200, crop evidence with more
// than nine covering geometries or more water votes than valid ones, invalid features — gives the
// ownership map back with as many subtypes of -1 and `inputWasValid` false. Pure; never throws.
Output growSurface(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
                   const std::vector<SceneClassID>& classIDs,
                   const std::optional<std::vector<SceneClassID>>& resolvedClassIDs,
                   const std::vector<bool>& cropOverrode, const std::vector<std::uint8_t>& winningVotes,
                   const std::vector<std::uint8_t>& voteMargins,
                   const std::vector<RVSceneRawCropEvidence>& rawCropEvidence);

}  // namespace quessel::RVWaterMask
