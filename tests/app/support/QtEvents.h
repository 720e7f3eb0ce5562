#pragma once

#include <functional>

namespace quessel::test {

// Runs the Qt event loop of this thread until the condition holds. False when the hang backstop
// passed first, as the manual scheduler's runUntil; the condition is what the test waits for,
// never the time (the backstop only ends a hang).
bool processEventsUntil(const std::function<bool()>& condition);

}  // namespace quessel::test
