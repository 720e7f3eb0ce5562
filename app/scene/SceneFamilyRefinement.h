#pragma once

// Family refinement: re-examines the crop overrides of a vote resolution on the scene proxy. It
// refuses to touch the map when the resolution is not internally consistent
// (RefinementInputValidity.h); otherwise it protects built structure, screens the overrides,
// judges the remaining ones as components, and — only with raw crop evidence — reconciles trees
// and mountain and restores the trees of an all-foliage frame. Pure: it reads only its arguments
// and the constant tables, never throws and never logs (the caller logs a refusal).

#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/Resolution.h"

namespace quessel::RVSceneFamilyRefinement {

struct Diagnostics {
    bool inputWasValid = false;  // the input passed every check and the stages ran

    friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
};

struct Output {
    std::vector<SceneClassID> classIDs;  // the refined class map
    // The built structure found on the unrefined maps, set to 197 before screening (a later stage
    // may still change an overridden one).
    std::vector<bool> protectedBuiltWaterPixels;
    Diagnostics diagnostics;
};

// The refined map of a resolution. Refused input gives the resolved map unchanged with
// `inputWasValid` false, and as protected pixels nothing when the grid has no usable size, else
// width × height entries of false when the resolved map holds that many, else nothing.
Output refine(const RVSceneImageFeatures& features, const RVSceneAnalysis::Resolution& resolution);

}  // namespace quessel::RVSceneFamilyRefinement
