#pragma once

// The shared scene analysis of one frame and key, as a segmentation pass reads it: a result that
// some other thread fulfils exactly once. `wait` blocks the calling background thread (never the
// main thread) until it is there; it never throws and never gives null, since a producer that was
// cancelled or dropped before it ran resolves with a cancelled analysis.

#include "app/workspace/segmentation/SegmentationServiceTypes.h"

namespace quessel {

class SceneAnalysisProducer {
public:
    virtual ~SceneAnalysisProducer() = default;
    virtual SharedSceneAnalysisResult wait() = 0;
};

}  // namespace quessel
