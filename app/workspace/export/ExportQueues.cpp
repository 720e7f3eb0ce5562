#include "app/workspace/export/ExportQueues.h"

#include "Brisane/platform/SerialQueue.h"

namespace quessel {

// Never destroyed: a task may still wait on either queue while the process ends.
brisane::SerialQueue& exportListingQueue()
{
    static brisane::SerialQueue* const queue = new brisane::SerialQueue("com.orvel.Quessel.exportListing");
    return *queue;
}

brisane::SerialQueue& exportHeaderReadQueue()
{
    static brisane::SerialQueue* const queue = new brisane::SerialQueue("com.orvel.Quessel.exportHeaderRead");
    return *queue;
}

}  // namespace quessel
