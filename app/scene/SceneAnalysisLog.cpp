/*
 * Fetches the scene-analysis logger by subsystem and category on each call.
 */
#include "app/scene/SceneAnalysisLog.h"

#include "Brisane/platform/Logging.h"

namespace quessel {

std::shared_ptr<spdlog::logger> sceneAnalysisLogger()
{
    return brisane::logger(brisane::applicationLogSubsystem, sceneAnalysisLogCategory);
}

}  // namespace quessel
