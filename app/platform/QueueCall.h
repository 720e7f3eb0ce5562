#pragma once

#include "app/platform/OffMainCall.h"

#include "Brisane/platform/SerialQueue.h"

#include <type_traits>

namespace quessel {

// `co_await onQueue(queue, fn)`: fn() runs as a work item of the serial queue; the task waits
// for it without any thread waiting (the item itself posts the resumption) and resumes on the
// main thread with its value or exception. Cancellation does not cut it short. The queue must
// outlive the wait (a SerialQueue runs its due items before it ends).
template <typename Function>
auto onQueue(brisane::SerialQueue& queue, Function function)
{
    using Result = std::invoke_result_t<Function&>;
    return detail::OffMainCall<Result>([&queue](std::function<void()> job) { queue.async(std::move(job)); },
                                       detail::callTakingToken(std::move(function)), detail::OnCancel::waitForCall);
}

}  // namespace quessel
