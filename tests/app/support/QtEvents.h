#pragma once

#include <functional>

namespace quessel::test {

// Runs the Qt event loop of this thread until the condition holds. False when a real-time
// backstop of 20 s passed first; the condition is what the test waits for, never the time.
bool processEventsUntil(const std::function<bool()>& condition);

}  // namespace quessel::test
