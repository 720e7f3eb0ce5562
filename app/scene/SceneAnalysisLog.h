#pragma once

// Scene analysis logs plain lines to the logger of category "RVSceneAnalysis" under the
// application's subsystem; every line begins "RVSceneAnalysis: ". Error descriptions are passed as
// arguments, never as the format:
//
//   sceneAnalysisLogger()->error("RVSceneAnalysis: DETR request failed: {}", error.what());
//
// Include <spdlog/spdlog.h> where you log.

#include <memory>
#include <string_view>

namespace spdlog {
class logger;
}

namespace quessel {

inline constexpr std::string_view sceneAnalysisLogCategory = "RVSceneAnalysis";

std::shared_ptr<spdlog::logger> sceneAnalysisLogger();

}  // namespace quessel
