#pragma once

// The consistency checks family refinement runs on the vote summary before it rewrites anything:
// exact integer rules on the counts of a Resolution (CropVoteResolution.h), pixel by pixel. All
// arithmetic is on wide signed integers, so that no 8-bit count wraps around.
//
// The range checks are true for an empty range and stop at the first failing pixel; the caller
// guarantees that every array they read covers the range.

#include <cstdint>
#include <span>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/Resolution.h"

namespace quessel::RVSceneFamilyRefinement {

// Pixels [begin, end).
struct PixelRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The family vote of every pixel agrees with itself and with the override it made: a margin no
// larger than the votes; no votes without a winning family; a winner with at least 2 votes and a
// margin of 1; an overridden pixel resolved into the winning family with class votes of at least
// 2 and a margin of 1 (and, for water, no more class votes than family votes). Reads
// familyWinningVotes, familyVoteMargins, winningFamilies, cropOverrode, resolvedClassIDs,
// winningVotes and voteMargins.
bool familyVotesAreConsistent(PixelRange range, const RVSceneAnalysis::Resolution& votes, const FamilyTable& table);

// The raw crop evidence of every pixel agrees with the votes drawn from it: at most nine covering
// geometries, no more votes than geometries, class counts within the votes, the family a clear
// majority of water, class 16 or tree votes must have won, margins that the other families' votes
// explain, and an override backed by the counts of the class it made. Reads every array.
bool rawCropEvidenceIsConsistent(PixelRange range, const RVSceneAnalysis::Resolution& votes, const FamilyTable& table);

// Whether the crop override at one pixel may stand: only a full-frame object overridden into a
// class of another family needs a reason — a speck (its full-frame object component at most 4
// pixels, or pixelCount / 50,000 from 200,000 pixels on) under a unanimous family vote of at least
// 3, or a region of at least half the frame that land, vegetation or buildings won and whose
// class is not protected (the large-region rule of the vote). Without family evidence such an
// override is refused. `objectComponentSizes` are those of the full-frame map
// (ObjectComponents.h).
bool cropOverrideIsAdmissible(std::int64_t pixel, const RVSceneAnalysis::Resolution& votes, const FamilyTable& table,
                              bool familyEvidencePresent, std::span<const std::int64_t> objectComponentSizes,
                              std::int64_t pixelCount);

}  // namespace quessel::RVSceneFamilyRefinement
