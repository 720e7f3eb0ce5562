#pragma once

// Waiting in a window test until the model's renders have come back from the engine.

#include <functional>

namespace quessel {
class WorkspaceModel;
}  // namespace quessel

namespace quessel::test {

class ManualScheduler;

// Runs the main thread's work until no render is in flight or running and `alsoSettled` (when
// given) holds, sleeping a millisecond between rounds while the engine works on its own
// threads. Fails the test when the renders hang (tests/support/HangWatch.h), never because the
// machine is slow. Then runs what the last round left.
void settleRenders(ManualScheduler& scheduler, const WorkspaceModel& model,
                   const std::function<bool()>& alsoSettled = {});

}  // namespace quessel::test
