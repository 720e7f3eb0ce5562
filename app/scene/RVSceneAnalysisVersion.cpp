#include "app/scene/RVSceneAnalysisVersion.h"

#include <array>

namespace quessel::RVSceneAnalysis {

// Made once and never destroyed: a run still on the scene-analysis queue while the program exits
// reads it.
const std::string& analysisVersion()
{
    static const std::string* const version = new std::string([] {
        const std::array stages = {tokenProjectionVersion, familyRefinementVersion, waterSurfaceVersion,
                                   skyEvidenceVersion, samCompositionVersion};
        std::string joined(detrConsensusVersion);
        for (std::size_t k = 0; k < stages.size(); ++k) {
            if (k > 0)
                joined += '+';
            joined += stages[k];
        }
        return joined;
    }());
    return *version;
}

}  // namespace quessel::RVSceneAnalysis
