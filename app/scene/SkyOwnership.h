#pragma once

// Sky ownership: which proxy pixels the sky owns in the final class map of a scene analysis. The
// result assembly runs it last, after the water surface.
//
// It starts from the sky core the ownership map holds (187), removes the parts the crop
// predictions contradict, gives back to the sky vegetation that the full frame called sky and the
// crops and colours confirm, and then expands the sky (SkyExpansion.h). Without a full-frame
// prediction the sky comes from the image alone (UniformTopSky.h).

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/RVSkyMaskDiagnostics.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSkyMask {

struct Output {
    std::vector<SceneClassID> classIDs;
    Diagnostics diagnostics;
};

// All eight planes hold `pixelCount` values, logLuma is finite and every other value finite and
// within [0, 1] (no tolerance, unlike the refinement's check).
bool featuresAreValid(const RVSceneImageFeatures& features, std::int64_t pixelCount);

// Blue enough (chromaB − chromaR ≥ 0.06 and chromaB ≥ chromaG), or bright and nearly colourless
// (luma > 0.82, saturation < 0.12).
bool isSkyColoured(std::int64_t pixel, const RVSceneImageFeatures& features);

// The smallest core component the crop checks may reject, and the smallest vegetation region the
// sky may take back: max(64, n × 0.0005 rounded half away from zero).
std::int64_t minimumRegionSize(std::int64_t pixelCount);

// Removes from the core every 4-connected component of at least `minimumSize` pixels that two or
// more valid crop views covered for half its area but that fewer than 5 % of its pixels' crops
// (2 % twice) called sky: its pixels leave `core`, are marked in `rejected` and get -1 in
// `classIDs`. Returns the number of pixels removed. Every array must hold width × height entries.
std::int64_t rejectUnconfirmedCores(std::vector<std::uint8_t>& core, std::vector<SceneClassID>& classIDs,
                                    std::vector<std::uint8_t>& rejected,
                                    std::span<const RVSceneRawCropEvidence> evidence, std::int64_t width,
                                    std::int64_t height, std::int64_t minimumSize);

// The class map with the sky it owns, and the counts of the run. Input that does not fill one
// grid (a side below 1, maps of another length, invalid features) gives the ownership map back
// with all-zero diagnostics. `rawCropEvidence` counts only with one entry a pixel,
// `cropOverrode` likewise; `waterSurfaceSubtypes` may be shorter (pixels beyond it are off the
// surface). Pure; never throws.
Output refine(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
              const std::vector<SceneClassID>& classIDs, bool fullFrameAvailable,
              const std::vector<RVSceneRawCropEvidence>& rawCropEvidence, const std::vector<bool>& cropOverrode,
              const std::vector<SceneClassID>& waterSurfaceSubtypes);

}  // namespace quessel::RVSkyMask
