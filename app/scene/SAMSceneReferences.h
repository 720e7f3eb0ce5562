#pragma once

// The scene references and the ground-family arbitration a composition consults, each computed
// once per scene key with the composition itself and kept in the context's caches
// (SAMSceneReferenceCache.h):
//   - the water reference: the composed water of the whole scene over every water subtype;
//   - the sky reference: the composed sky of the whole scene;
//   - the arbitration: for every grid cell the ground family SAM confirmed nearest.
// A reference whose composition delivers nothing falls back to the upsampled seed; a scene without
// water or sky cells has no reference. Nothing here reports a failure. Runs on the delineation
// queue only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMSceneReferenceCache.h"

namespace quessel::RVSAMDelineation {

class DelineationContext;

// The ground families in arbitration order (the earlier wins a tie).
inline constexpr std::array<Family, 3> groundFamilies = {Family::land, Family::vegetation, Family::buildings};

// The composed water over every water subtype, else the nearest-upsampled water grid; nothing for a
// scene without water cells.
OptionalProxyMask waterReferencePixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                       const brisane::Image& proxy);

// The composed sky, else the sky grid upsampled with colour guidance (nearest when the proxy's
// bytes or the guidance are not to be had); nothing for a scene without sky cells.
OptionalProxyMask skyReferencePixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                     const brisane::Image& proxy);

// Land, vegetation and buildings composed over their whole class sets without arbitration; each
// cell goes to the family whose accepted seed cells are nearest.
SceneArbitration arbitrateSceneFamilies(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                        const brisane::Image& proxy);

// Folds `mask` into `accumulated`: nothing for an absent mask or one of another length than
// width × height; an absent accumulated mask becomes the mask; otherwise every set pixel of the
// mask becomes 255 in it.
void formMaskUnion(const OptionalProxyMask& mask, std::int64_t width, std::int64_t height,
                   OptionalProxyMask& accumulated);

}  // namespace quessel::RVSAMDelineation
