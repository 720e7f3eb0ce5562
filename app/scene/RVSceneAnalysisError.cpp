/*
 * Turns the stored error case into a fixed message, returned without allocating since what() must
 * not throw.
 */
#include "app/scene/RVSceneAnalysisError.h"

namespace quessel::RVSceneAnalysis {

const char* RVSceneAnalysisError::what() const noexcept
{
    switch (case_) {
    case Case::bufferConversionFailed: return "The scene-analysis image buffer could not be created.";
    }
    return "";
}

}  // namespace quessel::RVSceneAnalysis
