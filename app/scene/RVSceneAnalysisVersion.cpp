#include "app/scene/RVSceneAnalysisVersion.h"

#include <array>

namespace quessel::RVSceneAnalysis {

const std::string& analysisVersion()
{
    static const std::string version = [] {
        const std::array stages = {tokenProjectionVersion, familyRefinementVersion, waterSurfaceVersion,
                                   skyEvidenceVersion, samCompositionVersion};
        std::string joined(detrConsensusVersion);
        for (std::size_t k = 0; k < stages.size(); ++k) {
            if (k > 0)
                joined += '+';
            joined += stages[k];
        }
        return joined;
    }();
    return version;
}

}  // namespace quessel::RVSceneAnalysis
