#pragma once

// What the crop vote resolution makes of the full-frame and crop predictions: one entry a pixel of
// the analysis grid (the feature grid), row-major, in every array. The refinement stages read it.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/scene/RVSceneFamily.h"
#include "app/scene/RVSceneRawCropEvidence.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneAnalysis {

struct Resolution {
    // The full-frame prediction resampled to the grid, after the veto of unconfirmed regions
    // (-1 where absent).
    std::vector<SceneClassID> fullClassIDs;
    // The class after the crop vote and the clean-up of resolved regions.
    std::vector<SceneClassID> resolvedClassIDs;
    // The crops changed the class, and the final class is neither -1 nor the full-frame class.
    std::vector<bool> cropOverrode;
    // Votes behind the decision (family votes for a named family, class votes for `other`), ≤ 255.
    std::vector<std::uint8_t> winningVotes;
    // Winning votes minus the runner-up, clamped to 0…255.
    std::vector<std::uint8_t> voteMargins;
    // The family that won the crop family vote; nothing where no vote passed.
    std::vector<std::optional<RVSceneFamily>> winningFamilies;
    // Votes of the winning family, ≤ 255.
    std::vector<std::uint8_t> familyWinningVotes;
    // Winning family votes minus the best other family, clamped to 0…255.
    std::vector<std::uint8_t> familyVoteMargins;
    // Per-pixel crop vote counts; empty when no crop evidence exists.
    std::vector<RVSceneRawCropEvidence> rawCropEvidence;

    friend bool operator==(const Resolution&, const Resolution&) = default;
};

}  // namespace quessel::RVSceneAnalysis
