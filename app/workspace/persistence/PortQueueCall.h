#pragma once

#include <memory>
#include <utility>

#include "app/platform/QueueCall.h"
#include "app/platform/Scheduler.h"

namespace quessel {

// `co_await onPortQueue(scheduler, port, work)`: work(*port) runs as a work item of the port's
// own serial queue (`port->queue()`), so the service runs it at once and in submission order.
// The item keeps the port alive while it runs and hands its reference back to the main thread
// afterwards: a service that owns a queue must never be destroyed by that queue's own thread,
// which would be the case if the item held the last reference when the awaiting task ended
// first.
template <typename Port, typename Work>
auto onPortQueue(Scheduler& scheduler, std::shared_ptr<Port> port, Work work)
{
    struct ReleasedOnMainThread {
        Scheduler* scheduler;
        std::shared_ptr<Port> port;
        ~ReleasedOnMainThread()
        {
            if (port)
                scheduler->post([last = std::move(port)] {});
        }
    };
    auto& queue = port->queue();
    auto call = [&scheduler, port = std::move(port), work = std::move(work)]() mutable {
        ReleasedOnMainThread held{&scheduler, std::move(port)};
        return work(*held.port);
    };
    return onQueue(queue, std::move(call));
}

}  // namespace quessel
