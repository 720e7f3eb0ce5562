#include "Brisane/segmentation/SegmentationService.h"

#include "Brisane/platform/SerialQueue.h"

namespace brisane::SegmentationService {

SerialQueue& queue()
{
    // Never destroyed: a work item may still be running while the process ends.
    static SerialQueue* const segmentationQueue = new SerialQueue(queueLabel);
    return *segmentationQueue;
}

}  // namespace brisane::SegmentationService
