#pragma once

// Small statistics and tests the refinement stages share.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneFamilyRefinement {

// The position of the upper decile of a histogram of quantised values: with target =
// max(1, ⌈0.9 × sampleCount⌉), the first bin k whose running count reaches the target gives
// k / max(1, bins − 1) (k / 1000 for the stages' 1,001 bins). 0 when sampleCount ≤ 0; 1 when the
// target is never reached.
double upperDecilePosition(std::span<const std::int64_t> histogram, std::int64_t sampleCount);

// The length of the longest run of consecutive integers in the set: 0 for an empty set, 1 when no
// two members are consecutive.
std::int64_t longestConsecutiveRun(const std::set<std::int64_t>& values);

// Trees the crops saw on a full-frame mountain: the full-frame map holds 192 at the pixel, the
// current map 184, and more than one crop voted tree there. False for an index outside any of the
// three arrays.
bool isTreeOverMountain(std::int64_t index, std::span<const SceneClassID> fullClassIDs,
                        std::span<const SceneClassID> classIDs, std::span<const RVSceneRawCropEvidence> evidence);

// Core order, wherever a stage sorts lists of pixel indices: a stable sort, ascending by each
// list's smallest index; an empty list sorts as if its smallest index were the largest integer.
void sortInCoreOrder(std::vector<std::vector<std::int64_t>>& lists);

}  // namespace quessel::RVSceneFamilyRefinement
