#pragma once

#include <type_traits>
#include <utility>

#include "Brisane/platform/SerialQueue.h"

namespace brisane {

// The serial lane on which an engine builds its filter graphs: the queue
// "com.orvel.Quessel.pipeline". Jobs run there one at a time. Building a graph is a plain
// function that may be called from any queue: `run` hops onto the lane when called from
// elsewhere and runs the job in place when already on it (a job must never wait for its own
// queue).
class PipelineLane {
public:
    static constexpr const char* label = "com.orvel.Quessel.pipeline";

    PipelineLane() : queue_(label) {}

    SerialQueue& queue() { return queue_; }
    bool isCurrent() const { return queue_.isCurrent(); }

    template <typename Function>
    auto run(Function&& function) -> std::invoke_result_t<Function>
    {
        if (queue_.isCurrent())
            return std::forward<Function>(function)();
        return queue_.sync(std::forward<Function>(function));
    }

private:
    SerialQueue queue_;
};

}  // namespace brisane
