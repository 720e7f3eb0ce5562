#pragma once

#include "app/help/core/HelpContentSource.h"
#include "app/help/core/HelpTopic.h"

#include "app/platform/Task.h"

#include <functional>
#include <vector>

namespace brisane {
class SerialQueue;
}

namespace quessel {

// The serial queue the Help topics are read on, "com.quessel.help-content", made on first use.
brisane::SerialQueue& helpContentQueue();

// Reads and sorts every topic of the source on the Help content queue (images measured there
// too), then hands the list to `receiver` on the main thread. The caller starts it with the
// TaskOwner of the object that receives the list: when that object and its owner are gone
// before the list is read, the list is dropped and the receiver is never called.
Task<void> loadHelpTopicsInBackground(HelpContentSource source,
                                      std::function<void(std::vector<HelpTopic>)> receiver);

}  // namespace quessel
