/*
 * Runs segmentation passes one after another on a single shared queue, while the calling coroutine
 * awaits the result.
 */
#include "app/workspace/segmentation/SegmentationLane.h"

#include "Brisane/io/CancellationToken.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/QueueCall.h"
#include "app/platform/Task.h"
#include "app/workspace/ports/SegmentationPort.h"

namespace quessel {

brisane::SerialQueue& segmentationLane()
{
    static brisane::SerialQueue* const lane = new brisane::SerialQueue(segmentationLaneLabel);  // never released
    return *lane;
}

Task<SegmentationResult> runOnSegmentationLane(std::shared_ptr<SegmentationPort> port, SegmentationPassInputs inputs)
{
    // The closure owns the port and the inputs, so both outlive the wait in the queue. The token
    // is taken here, while still inside the calling task.
    auto pass = [port = std::move(port), inputs = std::move(inputs), token = thisTask::cancellationToken()] {
        // A pass cancelled while queued gives an empty result without computing.
        if (token.isCancelled())
            return SegmentationResult{};
        return computeSegmentationResult(*port, inputs);
    };
    co_return co_await onQueue(segmentationLane(), std::move(pass));
}

}  // namespace quessel
