#pragma once

// One complete scene analysis. A result is made once, by the result assembly or the run, and then
// handed around as `SharedResult`, a shared pointer to a constant result: nothing changes it after
// creation, so it is read from any thread and cached under its key.
//
// Invariants of an assembled result: `resolvedClassIDs`, `families` and `waterSurfaceSubtypes`
// hold width × height entries; class ids lie in -1…200; a pixel whose water-surface subtype is
// not -1 belongs to the water surface whatever its resolved class.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/scene/ClassGrid.h"
#include "app/scene/CropPrediction.h"
#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/RVSceneFamily.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneModelStatus.h"
#include "app/scene/RVSkyMaskDiagnostics.h"
#include "app/scene/RVWaterMaskDiagnostics.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneAnalysis {

struct Result {
    RVSceneAnalysisKey key;                        // the key the caller passed in
    RVSceneImageFeatures features;                 // the proxy's features (default record when unavailable)
    std::optional<ClassGrid> fullPrediction;       // the full-frame model prediction
    std::vector<CropPrediction> cropPredictions;   // one a placement of the crop layout, in layout order
    std::vector<SceneClassID> fullClassIDs;        // the resolution's full-frame map; all -1 when cancelled
    std::vector<SceneClassID> resolvedClassIDs;    // the final class of every grid pixel (-1…200)
    std::vector<RVSceneFamily> families;           // the family of each final class (`other` for -1)
    RVSceneModelStatus modelStatus = RVSceneModelStatus::cancelled();
    bool cropLayoutHasCompleteCoverage = false;    // nine crops that together cover every row and column
    double cropConsensusCoverageFraction = 0;      // share of samples inside at least two crop rectangles
    std::optional<RVWaterMask::Diagnostics> waterDiagnostics;  // absent for a cancelled run
    std::optional<RVSkyMask::Diagnostics> skyDiagnostics;      // absent for a cancelled run
    std::vector<SceneClassID> waterSurfaceSubtypes;  // per pixel -1 or the water class 148, 155 or 178
    std::int64_t width = 0;                        // the grid (= features.width)
    std::int64_t height = 0;                       // (= features.height)
    std::int64_t analysisSourceWidth = 0;          // the image the crop rectangles refer to (the proxy)
    std::int64_t analysisSourceHeight = 0;

    // One byte a water-surface entry: 255 where the subtype is not -1 and is in `subtypes`, else 0.
    std::vector<std::uint8_t> waterSubtypeMask(const SceneClassIDSet& subtypes) const;
    // One byte a resolved class: 255 where the class is in `classIDs` and the pixel is not on the
    // water surface, else 0. Water masks come from waterSubtypeMask, never from here.
    std::vector<std::uint8_t> resolvedClassMask(const SceneClassIDSet& classIDs) const;
};

using SharedResult = std::shared_ptr<const Result>;

}  // namespace quessel::RVSceneAnalysis
