#pragma once

// The queues on which the preview's denoise and sharpen tasks wait for the retouching library,
// one per task slot, made once for the program (a call may outlive every model). A cancelled
// task's call ends at the pass's next tile, so a newer task of the same slot waits little.

#include <type_traits>
#include <utility>

#include "Brisane/platform/SerialQueue.h"
#include "app/platform/OffMainCall.h"

namespace quessel {

enum class PreviewRetouchLane { denoiseProxy, denoiseFull, sharpen };

brisane::SerialQueue& previewRetouchQueue(PreviewRetouchLane lane);

// `co_await onRetouchQueue(lane, fn)`: fn(token) runs on the lane's queue with the task's
// cancellation token, and the task waits for its value or exception whatever the token says
// (hand over the token and wait): a cancelled pass stops at its next tile and throws.
template <typename Function>
auto onRetouchQueue(PreviewRetouchLane lane, Function function)
{
    using Result = std::invoke_result_t<Function&, const brisane::CancellationToken&>;
    brisane::SerialQueue& queue = previewRetouchQueue(lane);
    return detail::OffMainCall<Result>([&queue](std::function<void()> job) { queue.async(std::move(job)); },
                                       detail::callTakingToken(std::move(function)), detail::OnCancel::waitForCall);
}

}  // namespace quessel
