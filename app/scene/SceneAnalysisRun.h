#pragma once

// The single entry point of scene analysis: a proxy image and the key made for it in, an immutable
// result out. Nothing throws: whatever goes wrong becomes a result whose `modelStatus` says so, so
// a caller can tell an analysis that could not run from a scene without such a class.
//
// All model access, prediction and assembly happen on one serial queue, one run at a time; a
// second request waits for the first, and the model prewarm shares the queue. Cancellation goes
// through the caller's token and is seen at the next check between the expensive steps (a
// prediction in progress is never interrupted); a cancelled run gives the cancelled result, built
// without the assembly.

#include <functional>
#include <string_view>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SceneModelContext.h"

namespace quessel::RVSceneAnalysis {

inline constexpr std::string_view queueLabel = "com.kestrale.Varnel.rvsceneanalysis";
inline constexpr std::string_view keyMismatchMessage = "The scene-analysis source key does not match this image proxy.";
inline constexpr std::string_view imageBufferMessage = "The scene-analysis image buffer could not be created.";
inline constexpr std::string_view fullFrameFailedMessage =
    "DETR full-frame inference did not produce a valid semantic map.";

// The process's scene-analysis queue, made on first use and kept.
brisane::SerialQueue& queue();

// What a run reads besides its image: the model context, and the features (the real computation
// unless a test replaces it; a throw means the image buffer could not be made).
struct RunContext {
    SceneModelContext& models;
    std::function<RVSceneImageFeatures(const brisane::Image&)> features = {};
};

// The result of a run that was cancelled: every class map -1 over the grid, `notAttempted` crop
// placeholders for max(1, W) × max(1, H), no diagnostics.
Result cancelledResult(const RVSceneAnalysisKey& key, RVSceneImageFeatures features, std::int64_t imageWidth,
                       std::int64_t imageHeight);

// The body of a run, on the calling thread (the queue's, in the application).
Result runAnalysis(const brisane::Image& image, const RVSceneAnalysisKey& key, RunContext context,
                   const brisane::CancellationToken& token);

// A run on the scene-analysis queue: inline when called from a work item of that queue (the
// prewarm and the semantic mask actions submit there themselves), otherwise submitted and waited
// for. The caller cancels through `token`.
Result analyze(const brisane::Image& image, const RVSceneAnalysisKey& key, RunContext context,
               const brisane::CancellationToken& token);

}  // namespace quessel::RVSceneAnalysis
