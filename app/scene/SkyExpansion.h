#pragma once

// Sky expansion, the last step of the sky ownership refinement (SkyOwnership.h): the confirmed sky
// core grows into neighbouring pixels the model left unassigned, or called vegetation, when their
// colour fits a two-colour model of the core and every step into them is smooth.
//
// Candidates are marked by fixed rules from maps made once (the model, a per-column sky bottom
// line, the chessboard distance to the core, the local brightness); then one flood from the core
// takes the candidates it reaches. Only the flood's pixels change class. Masks are one byte a
// pixel, non-zero where set.

#include <cstdint>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSkyMask {

struct Chroma {
    float r = 0, g = 0, b = 0;
    friend bool operator==(const Chroma&, const Chroma&) = default;
};

// The two colours of the core: A starts as the mean of its least blue tenth (chromaB − chromaR;
// a single pixel below ten), B as the mean of its bluest tenth; then four rounds give every core
// pixel to the nearer centre (A on ties) and move each centre that got pixels to their mean.
std::pair<Chroma, Chroma> twoColourModel(const RVSceneImageFeatures& features, std::span<const std::int64_t> core);

// Per column the lowest row holding a set pixel (-1 for none), then the largest of these over the
// columns within r of it (r = 4 up to 128 columns, else width / 32).
std::vector<std::int64_t> columnBottomProfile(std::span<const std::uint8_t> mask, std::int64_t width,
                                              std::int64_t height);

// The maximum over the (2 × radius + 1)-square window, clipped to the grid, taken first along rows
// then along columns and never below 0.
std::vector<float> localMaximum(std::span<const float> values, std::int64_t width, std::int64_t height,
                                std::int64_t radius);

// The smaller Euclidean distance of the pixel's chroma to the two colours.
float modelDistance(std::int64_t pixel, const RVSceneImageFeatures& features, const std::pair<Chroma, Chroma>& model);

// Clearly blue pixels (chromaB − chromaR ≥ 0.1 and chromaB − chromaG ≥ 0.04) score
// (0.12 − modelDistance) / 0.08, within 0…1; others 0.
float blueScore(std::int64_t pixel, const RVSceneImageFeatures& features, float modelDistance);

// How close the pixel's luma comes to the brightest around it: (luma / L − 0.72) / 0.2 within 0…1,
// with L its local maximum; 0 where L ≤ 0.0001.
float relativeBrightnessScore(std::int64_t pixel, std::span<const float> localMaximum,
                              const RVSceneImageFeatures& features);

// The flood from the core (in ascending order) into the candidates: a step from p to its
// 4-neighbour q passes when, with g the larger gradient of the two and s the summed absolute
// chroma difference, g ≤ 0.32, s ≤ 0.24 and (g ≤ 0.16 or s ≤ 0.055). Returns the core with the
// pixels reached.
std::vector<std::uint8_t> growIntoCandidates(const RVSceneImageFeatures& features, std::span<const std::uint8_t> core,
                                             std::span<const std::uint8_t> candidates, std::int64_t width,
                                             std::int64_t height);

// The class ids of the vegetation scene-class table.
std::unordered_set<SceneClassID> vegetationClassIDs();

// What the expansion reads: `coreList` holds the core's pixels in ascending order; the crop
// evidence counts as present only with one entry a pixel; a pixel beyond the end of
// `waterSurfaceSubtypes` is off the water surface.
struct ExpansionInput {
    const RVSceneImageFeatures& features;
    std::span<const std::uint8_t> core, rejected, fullSky;
    std::span<const RVSceneRawCropEvidence> evidence;
    std::span<const SceneClassID> waterSurfaceSubtypes;
    std::span<const std::int64_t> coreList;
};

// Sets 187 on every pixel it adds to the sky in `classIDs` and returns their number. All maps
// must hold features.width × features.height entries.
std::int64_t expandSky(const ExpansionInput& input, std::vector<SceneClassID>& classIDs);

}  // namespace quessel::RVSkyMask
