#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/platform/QueueCall.h"
#include "app/platform/MainThreadReturn.h"
#include "app/platform/Task.h"

namespace quessel {

namespace detail {

// A step holding a port's reference that could not go back to the main thread, kept for the
// process's life: released on its queue's own thread, the last reference would end the service
// that owns that queue there. Made once and never destroyed.
inline void keepForTheProcessLife(std::function<void()> holder)
{
    static std::mutex* const mutex = new std::mutex;
    static std::vector<std::function<void()>>* const kept = new std::vector<std::function<void()>>;
    std::lock_guard lock(*mutex);
    kept->push_back(std::move(holder));
}

}  // namespace detail

// `co_await onPortQueue(port, work)` in a started task: work(*port) runs as a work item of the
// port's own serial queue (`port->queue()`), so the service runs it at once and in submission
// order. The item keeps the port alive while it runs and hands its reference back to the main
// thread afterwards: a service that owns a queue must never be destroyed by that queue's own
// thread, which would be the case if the item held the last reference when the awaiting task
// ended first. The reference goes back only while the task may still be resumed: once its
// owner let it go, the scheduler may be gone too (the program's exit ends the scheduler before
// the services whose queues may still run the item), and the reference is kept instead.
template <typename Port, typename Work>
auto onPortQueue(std::shared_ptr<Port> port, Work work)
{
    struct ReleasedOnMainThread {
        detail::MainThreadReturn mainThread;
        std::shared_ptr<Port> port;
        ~ReleasedOnMainThread()
        {
            if (!port)
                return;
            std::function<void()> release = [last = std::move(port)] {};
            if (!mainThread.post(std::move(release)))
                detail::keepForTheProcessLife(std::move(release));
        }
    };
    auto& queue = port->queue();
    auto call = [mainThread = detail::MainThreadReturn(detail::runningTask()), port = std::move(port),
                 work = std::move(work)]() mutable {
        ReleasedOnMainThread held{mainThread, std::move(port)};
        return work(*held.port);
    };
    return onQueue(queue, std::move(call));
}

}  // namespace quessel
