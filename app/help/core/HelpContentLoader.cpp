#include "app/help/core/HelpContentLoader.h"

#include "app/help/core/HelpTopicFiles.h"

#include "app/platform/QueueCall.h"

#include "Brisane/platform/SerialQueue.h"

namespace quessel {

brisane::SerialQueue& helpContentQueue()
{
    static brisane::SerialQueue queue("com.quessel.help-content");
    return queue;
}

Task<void> loadHelpTopicsInBackground(HelpContentSource source, std::function<void(std::vector<HelpTopic>)> receiver)
{
    // A named lambda: g++ 12 destroys a lambda temporary written inside a co_await operand twice
    // when its captures are not trivial.
    auto read = [source] { return loadHelpTopics(source); };
    std::vector<HelpTopic> topics = co_await onQueue(helpContentQueue(), std::move(read));
    receiver(std::move(topics));
}

}  // namespace quessel
