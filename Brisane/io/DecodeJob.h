#pragma once

#include <functional>
#include <memory>

#include "Brisane/io/DecodeCancellationFlag.h"

namespace brisane {

// One unit of decode work handed to the decode lanes. Exactly one of `start` (do the work
// and hand the result to the waiting caller) and `abandon` (hand the caller a cancellation
// error without doing the work) runs, exactly once, on whichever thread the lanes choose.
struct DecodeJob {
    std::shared_ptr<DecodeCancellationFlag> cancellation;  // none: the request cannot be cancelled
    std::function<void()> start;
    std::function<void()> abandon;

    bool isCancelled() const { return cancellation && cancellation->isSet(); }
};

}  // namespace brisane
