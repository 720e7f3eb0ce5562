/*
 * Finds a lane's queue in a table built on first use.
 */
#include "app/workspace/rendering/PreviewRetouchQueues.h"

namespace quessel {

brisane::SerialQueue& previewRetouchQueue(PreviewRetouchLane lane)
{
    // Same order as PreviewRetouchLane, whose value is the index; never deleted, so exit destroys
    // none.
    static brisane::SerialQueue* const queues[] = {
        new brisane::SerialQueue("com.orvel.Quessel.preview.denoise.proxy"),
        new brisane::SerialQueue("com.orvel.Quessel.preview.denoise.full"),
        new brisane::SerialQueue("com.orvel.Quessel.preview.sharpen"),
    };
    return *queues[int(lane)];
}

}  // namespace quessel
