#pragma once

// The version of scene analysis: one text joined from the version ids of every scene stage and of
// the SAM composition. It is part of every `RVSceneAnalysisKey`, so a change of any stage makes
// caches miss and runs with an older key end as unavailable. A stage that changes its output
// raises its own id here.

#include <string>
#include <string_view>

namespace quessel::RVSceneAnalysis {

// The model, crop layout and vote resolution. It ends in "+" already.
inline constexpr std::string_view detrConsensusVersion = "rv-scene-analysis-detr448-consensus-14-encoded+";
// The stages after it, joined by "+" in this order.
inline constexpr std::string_view tokenProjectionVersion = "rv-scene-token-projection-4";
inline constexpr std::string_view familyRefinementVersion = "rv-scene-family-refinement-24";
inline constexpr std::string_view waterSurfaceVersion = "rv-water-layered-surface-1";
inline constexpr std::string_view skyEvidenceVersion = "rv-sky-evidence-core-4";
inline constexpr std::string_view samCompositionVersion = "rv-sam2.1s-compose-4";

// detrConsensusVersion directly followed by the other five, "+" between each two of them and
// nothing at the end. Built once for the process.
const std::string& analysisVersion();

}  // namespace quessel::RVSceneAnalysis
