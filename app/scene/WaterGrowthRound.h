#pragma once

// One growth round of the water surface (WaterSurface.h). From the current surface the round
// spreads best first over `open` and `owned` pixels: every pixel reached belongs to one seed
// profile, and a path costs as much as its worst step (appearance against the profile, the step
// from its predecessor, relieved by crop water votes). When the frontier is empty the reached
// pixels are judged as 4-connected components; accepted ones join the surface.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/SceneClassID.h"
#include "app/scene/WaterFrontier.h"
#include "app/scene/WaterSeedProfile.h"

namespace quessel::RVWaterMask {

// The surface as the stage builds it, one entry a grid pixel each.
struct SurfaceMaps {
    std::vector<std::uint8_t> onSurface;    // 1 on the surface
    std::vector<SceneClassID> subtypes;     // 148, 155 or 178 on the surface, -1 elsewhere
    std::vector<CandidateKind> kinds;       // `none` on the surface
};

// The crop water evidence, one flag a grid pixel each.
struct WaterEvidenceMaps {
    std::vector<std::uint8_t> anyVote;       // at least one crop voted water
    std::vector<std::uint8_t> twoView;       // at least two crops voted water
    std::vector<std::uint8_t> droppedWater;  // water in the full-frame or resolved map, not in ownership
};

// The profile whose bounding box lies nearest the pixel (row gap + column gap, 0 inside); the
// first of equally near ones. -1 without profiles.
std::int64_t nearestProfile(std::int64_t index, std::span<const SeedProfile> profiles, std::int64_t width);

// Euclidean distance of two pixels' chroma triples.
float chromaDistance(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& features);

// The per-round maps of a round: the best path found to each pixel so far, and the frontier. Every
// round starts them afresh; the stage keeps one for all its rounds so that their memory is taken
// (and faulted in) once a call, not once a round.
struct RoundScratch {
    std::vector<float> cost;             // +infinity where unreached
    std::vector<std::int64_t> distance;  // the largest integer where unreached
    std::vector<std::int64_t> owner;     // profile index, -1 where unreached
    Frontier frontier;
};

// One round over a grid of width × height pixels: grows `surface` in place and returns the number
// of pixels it added. `rejectedComponentPixels` grows by the pixels of reached components the
// round rejected. All maps and feature planes must hold width × height entries.
std::int64_t growRound(const RVSceneImageFeatures& features, SurfaceMaps& surface,
                       std::span<const SeedProfile> profiles, const WaterEvidenceMaps& evidence,
                       std::int64_t& rejectedComponentPixels, std::int64_t width, std::int64_t height);
// The same round on scratch maps the caller keeps from round to round.
std::int64_t growRound(const RVSceneImageFeatures& features, SurfaceMaps& surface,
                       std::span<const SeedProfile> profiles, const WaterEvidenceMaps& evidence,
                       std::int64_t& rejectedComponentPixels, std::int64_t width, std::int64_t height,
                       RoundScratch& scratch);

}  // namespace quessel::RVWaterMask
