#pragma once

// The one scene analysis of a frame and key that segmentation passes share: a result fulfilled
// exactly once, by the scene-analysis work item that made it, or with a cancelled analysis when
// the run was dropped before it could make one. Lane passes wait for it (`wait`, blocking a
// background thread); the main thread awaits the task that runs it. Thread-safe.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Brisane/platform/Image.h"
#include "app/platform/Task.h"
#include "app/workspace/segmentation/SceneAnalysisProducer.h"

namespace quessel {

class SegmentationPort;

class SharedSceneAnalysis final : public SceneAnalysisProducer {
public:
    // The first result stays; later ones (and null) are ignored. Wakes every waiter.
    void resolve(SharedSceneAnalysisResult result);
    SharedSceneAnalysisResult wait() override;
    // The result when there is one yet; null otherwise.
    SharedSceneAnalysisResult resolvedResult() const;

private:
    mutable std::mutex lock_;
    std::condition_variable resolved_;
    SharedSceneAnalysisResult result_;
};

// The scene analysis of the upright positive for `key`, run as one work item of the
// scene-analysis queue with the task's cancellation, resolving `shared` with its result. It
// resolves `shared` on every path: a task cancelled before its item ran resolves it with the
// cancelled analysis the run gives, and a task dropped before it started with a cancelled
// analysis of its own; a lane pass waiting for it never waits forever.
Task<SharedSceneAnalysisResult> runSharedSceneAnalysis(std::shared_ptr<SegmentationPort> port, brisane::Image upright,
                                                       RVSceneAnalysisKey key,
                                                       std::shared_ptr<SharedSceneAnalysis> shared);

}  // namespace quessel
