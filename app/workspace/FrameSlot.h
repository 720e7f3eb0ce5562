#pragma once

#include <optional>

#include "Brisane/platform/Uuid.h"

namespace quessel {

// Whether an optional slot kept for one frame at a time (a cache, a task, a failure) is filled and
// belongs to `frame`.
template <typename Slot>
bool slotHoldsFrame(const std::optional<Slot>& slot, const brisane::Uuid& frame)
{
    return slot && slot->jobID == frame;
}

}  // namespace quessel
