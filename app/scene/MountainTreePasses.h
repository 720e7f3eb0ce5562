#pragma once

// Where the crops vote tree (184) on pixels the full frame calls mountain (192), four passes, run
// in this order, turn mountain pixels of the current map into tree when the tree votes and the
// local colour and texture back them:
//   1. growTreesIntoMountain             from tree seeds through colour-continuous mountain;
//   2. extendTreesOverVegetatedMountain  over vegetation-textured mountain next to many seeds;
//   3. matchTreeProfileInMountain        strong tree-like regions, and regions matching the
//                                        seeds' colour profile, within a budget;
//   4. absorbEnclosedMountainIslands     small mountain islands enclosed by vegetation.
// Each returns the current map with some 192 entries replaced by 184 and nothing else changed;
// given arrays that do not fill the grid, it returns the map unchanged. The seed mask of passes
// 1 to 3 is made once, before pass 1 (treeOverMountainSeeds). Forest restoration, after the
// passes, returns every tree and class-16 pixel of an all-foliage frame to tree.
//
// Components grow breadth first from their first pixel in raster order over fourNeighbours, pass
// 4 over eightNeighbours. Features are compared in single precision; colour costs and means are
// worked out in double precision.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneRawCropEvidence.h"

namespace quessel::RVSceneFamilyRefinement {

// isTreeOverMountain at every pixel: full 192, current 184 and more than one tree vote. All false
// when the arrays differ in length.
std::vector<bool> treeOverMountainSeeds(std::span<const SceneClassID> fullClassIDs,
                                        std::span<const SceneClassID> classIDs,
                                        std::span<const RVSceneRawCropEvidence> rawCropEvidence);

// How unlike two pixels look: 0.45 × min(max of their gradients, 1) + 0.25 × min(|logLuma
// difference|, 1) + 0.3 × min(3 × chroma distance, 1).
double colourCost(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& features);

std::vector<SceneClassID> growTreesIntoMountain(const RVSceneImageFeatures& features,
                                                std::span<const SceneClassID> fullClassIDs,
                                                std::vector<SceneClassID> classIDs,
                                                std::span<const RVSceneRawCropEvidence> rawCropEvidence,
                                                const std::vector<bool>& seeds);

std::vector<SceneClassID> extendTreesOverVegetatedMountain(const RVSceneImageFeatures& features,
                                                           std::span<const SceneClassID> fullClassIDs,
                                                           std::vector<SceneClassID> classIDs,
                                                           std::span<const RVSceneRawCropEvidence> rawCropEvidence,
                                                           const std::vector<bool>& seeds);

// How the tree-profile pass reads one mountain pixel of a component with `seeds` seeds: whether it
// is a candidate at all, and if so whether it is textured, of the tree kind and strong. A pixel is
// greenish (2G − R − B ≥ 0.02 and G − R ≥ 0.01) or, among 32 seeds or more, olive (G − B ≥ 0.03
// and R − G ≤ 0.03); pale pixels (logLuma above −0.4 with saturation below 0.22) are never
// candidates where the kind or the texture has to vouch for them.
struct TreeProfileFlags {
    bool candidate = false, textured = false, kind = false, strong = false;

    friend bool operator==(const TreeProfileFlags&, const TreeProfileFlags&) = default;
};

TreeProfileFlags classifyForTreeProfile(const RVSceneImageFeatures& features, std::int64_t pixel, std::int64_t seeds);

std::vector<SceneClassID> matchTreeProfileInMountain(const RVSceneImageFeatures& features,
                                                     std::span<const SceneClassID> fullClassIDs,
                                                     std::vector<SceneClassID> classIDs,
                                                     std::span<const RVSceneRawCropEvidence> rawCropEvidence,
                                                     const std::vector<bool>& seeds);

std::vector<SceneClassID> absorbEnclosedMountainIslands(std::span<const SceneClassID> fullClassIDs,
                                                        std::vector<SceneClassID> classIDs, std::int64_t width,
                                                        std::int64_t height, const FamilyTable& table);

// The tree and class-16 pixels of the full frame when the whole frame is calm, green foliage that
// the crops call class 16 nearly everywhere; all false otherwise (empty for an empty grid).
std::vector<bool> forestRestorationMask(const RVSceneImageFeatures& features, std::span<const SceneClassID> fullClassIDs,
                                        std::span<const RVSceneRawCropEvidence> rawCropEvidence);

}  // namespace quessel::RVSceneFamilyRefinement
