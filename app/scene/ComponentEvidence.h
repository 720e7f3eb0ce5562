#pragma once

// What family refinement measures of one override component (a connected group of crop-overridden
// pixels of one family) before it decides whether the crops' classes stay. Means and fractions are
// summed from the single-precision features in double precision and divided by `count` (by 1 for
// an empty component).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/scene/RVSceneFamily.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneFamilyRefinement {

struct ComponentEvidence {
    RVSceneFamily family = RVSceneFamily::other;  // the family of the component's current classes
    std::vector<std::int64_t> indices;            // its pixels, in growth order
    std::int64_t count = 0;
    // Bounding box; an empty component has minimumRow = height, maximumRow = -1,
    // minimumColumn = width, maximumColumn = -1.
    std::int64_t minimumRow = 0;
    std::int64_t maximumRow = -1;
    std::int64_t minimumColumn = 0;
    std::int64_t maximumColumn = -1;
    double centroidRow = 0;            // mean row
    bool touchesTop = false;           // a pixel in row 0
    bool touchesBottom = false;        // a pixel in the last row
    bool touchesSide = false;          // a pixel in the first or last column
    bool touchesTrustedCore = false;   // a neighbour in the agreement mask, of the component's family in the full frame
    double sourceBuiltFraction = 0;    // share of pixels whose full-frame family is builtEnvironment
    std::optional<SceneClassID> dominantClassID;  // the class most pixels hold; none when the most is tied
    double dominantClassFraction = 0;  // the largest class count / count (also when tied)
    double meanLuma = 0;
    double meanSaturation = 0;
    double meanChromaR = 0;
    double meanChromaG = 0;
    double meanChromaB = 0;
    double chromaVariance = 0;         // mean squared chroma length minus the squared mean, at least 0
    double logLumaVariance = 0;        // mean logLuma² minus the squared mean, at least 0
    double meanGradient = 0;
    double meanTexture = 0;
    double meanBoundaryGradient = 0;   // over boundary pairs: max of the two gradients; 0 without pairs
    double strongConsensusFraction = 0;  // share of pixels with winningVotes > 1 and voteMargins ≥ 1
    double meanWinningVotes = 0;
    double meanVoteMargin = 0;

    std::int64_t rowExtent() const { return maximumRow - minimumRow + 1; }
    std::int64_t columnExtent() const { return maximumColumn - minimumColumn + 1; }

    friend bool operator==(const ComponentEvidence&, const ComponentEvidence&) = default;
};

}  // namespace quessel::RVSceneFamilyRefinement
