#pragma once

// Finding stored instances again: how well a stored anchor matches a fresh one, and the one-to-one
// assignment of stored anchors to fresh instances that replay accepts only when it is both good
// and clearly better than the alternatives. Pure functions of their inputs, for any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/model/SemanticInstanceAnchor.h"

namespace brisane::SegmentationService {

// The match score of a stored anchor and a candidate, 0…1:
//   0.45 × box overlap          intersection area of the bounds / union area (0 when they do not
//                               intersect or the union area is not above 0)
//   0.3  × centroid proximity   1 − distance / 0.35, at least 0
//   0.15 × area similarity      smaller area fraction / larger (0 when the larger is not above 0)
//   + face agreement            0.1 when the stored anchor has no faces; 0 when it has some and
//                               the candidate none; else 0.1 × smaller face count / larger
// summed as ((overlap + proximity) + similarity) + faces. Not symmetric: a stored anchor without
// faces never loses points for faces.
double matchScore(const SemanticInstanceAnchor& stored, const SemanticInstanceAnchor& candidate);

// The one-to-one assignment of rows (stored anchors) to columns (candidates) with the largest
// total score: the Hungarian method with row and column potentials over the costs 1 − score,
// ties going to the lowest column. One column offset per row; an empty list when there are no
// rows, more rows than columns, rows of unequal length, or no complete assignment.
std::vector<std::int64_t> optimalAssignment(const std::vector<std::vector<double>>& scores);

// For each stored anchor, in order, the offset of its candidate: the optimal assignment, kept
// only when every pair scores at least 0.62 and beats that stored anchor's best score against
// any other candidate by at least 0.1 (0 when there is no other). Nothing when there are no
// stored anchors, fewer candidates than anchors, or any pair falls short.
std::optional<std::vector<std::int64_t>> matchedInstanceOffsets(std::span<const SemanticInstanceAnchor> anchors,
                                                                std::span<const SemanticInstanceAnchor> candidates);

}  // namespace brisane::SegmentationService
