#pragma once

// The serial queue every SAM composition runs on, one at a time, so the delineation's models and
// caches are touched by one thread only and need no lock. Made on first use and kept for the
// process.

#include <string_view>

#include "Brisane/platform/SerialQueue.h"

namespace quessel::RVSAMDelineation {

inline constexpr std::string_view queueLabel = "com.kestrale.Varnel.rvsamdelineation";

brisane::SerialQueue& queue();

}  // namespace quessel::RVSAMDelineation
