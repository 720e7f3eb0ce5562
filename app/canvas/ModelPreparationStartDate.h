#pragma once

// When the program first saw each model preparing, so that an estimated preparation bar that
// goes away and comes back (a panel closed and opened again, another frame chosen) continues
// from the same start instead of starting over. One table for the whole process, kept until it
// ends; used on the main thread only. The healing meter reads it under "healing", the denoise
// row under "denoise". Qt-free.

#include <string>

#include "app/viewkit/MeterFraction.h"

namespace quessel {

// The date stored for `name`; on the first call for that name, `now`, which is stored first.
MeterClock::time_point modelPreparationStartDate(const std::string& name, MeterClock::time_point now);

}  // namespace quessel
