/*
 * Holds the queue in a function-local static, whose initialization C++ makes thread-safe.
 */
#include "app/scene/SAMDelineationQueue.h"

#include <string>

namespace quessel::RVSAMDelineation {

brisane::SerialQueue& queue()
{
    static brisane::SerialQueue delineationQueue{std::string(queueLabel)};
    return delineationQueue;
}

}  // namespace quessel::RVSAMDelineation
