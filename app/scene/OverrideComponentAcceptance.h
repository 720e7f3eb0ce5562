#pragma once

// Whether an override component keeps the crops' classes (accept) or returns to the full-frame
// classes (reject): one rule a family, judged on the component's evidence and the proxy's size.
// Whatever a rule does not accept is rejected. Pure functions.
//
// Terms the rules share (s = min(width, height), integer divisions truncate):
//   large              count ≥ (s < 640 ? 10 : s / 64)
//   structured         meanBoundaryGradient ≥ 0.014 or meanGradient ≥ 0.018
//   lowChromaVariance  chromaVariance ≤ 0.01;  lowLumaVariance  logLumaVariance ≤ 0.18
//   core               touchesTrustedCore
//   strongVote         strongConsensusFraction ≥ 0.9, meanWinningVotes ≥ 3, meanVoteMargin ≥ 1.5

#include <cstdint>

#include "app/scene/ComponentEvidence.h"

namespace quessel::RVSceneFamilyRefinement {

// Components below (s < 768 ? 3 : s / 256) pixels are rejected first; other and sky are accepted;
// water and vegetation go to their own rules; land keeps grounded, textured or banded patches that
// are no smooth blue patch high in the frame; built environment keeps textured structure, and
// low, wide, even structure beside the trusted core.
bool acceptsComponent(const ComponentEvidence& e, std::int64_t width, std::int64_t height);

// Water: refuses tall streaks over full-frame buildings away from the trusted core and suspicious
// bright, narrow or hidden patches unless the crops confirm them; keeps calm, wide or low water.
bool acceptsWaterComponent(const ComponentEvidence& e, bool lowChromaVariance, bool lowLumaVariance, bool structured,
                           std::int64_t largeCount, std::int64_t width, std::int64_t height);

// Vegetation: keeps green components, and textured ones the crops or their structure vouch for.
bool acceptsVegetationComponent(const ComponentEvidence& e, bool lowChromaVariance, bool structured,
                                std::int64_t largeCount);

}  // namespace quessel::RVSceneFamilyRefinement
