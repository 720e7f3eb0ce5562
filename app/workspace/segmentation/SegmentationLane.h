#pragma once

// The segmentation lane: one serial queue for the process, on which every segmentation pass of
// the editor and of exports runs as one work item (and the people chooser's headshot crops).
// Runs are serialised whole; they share no state, so a long export pass only delays the
// preview's masks.

#include <memory>

#include "app/platform/Task.h"
#include "app/workspace/segmentation/SegmentationPass.h"

namespace brisane {
class SerialQueue;
}

namespace quessel {

inline constexpr const char* segmentationLaneLabel = "com.orvel.Quessel.segmentation";

// Made on first use and kept until the process ends.
brisane::SerialQueue& segmentationLane();

// The pass as one work item of the lane; no thread waits for it. The item checks the awaiting
// task's cancellation once: a task cancelled while it waited for the lane gets the empty result
// without any computing. The task resumes on the main thread.
Task<SegmentationResult> runOnSegmentationLane(std::shared_ptr<SegmentationPort> port, SegmentationPassInputs inputs);

}  // namespace quessel
