#pragma once

// How a test ends a model over the real services: as the program's quit does. The model's
// settle cancels its background work and waits for it (the three model loads, which are never
// cancelled, among it), and only then does the model go. No work it started still runs on a
// queue of the process when the test program ends: such work would run on during the program's
// exit, beside the destruction of the static objects it may read.

#include <memory>

namespace quessel {
class WorkspaceModel;
}

namespace quessel::test {

class ManualScheduler;

// Settles `model` on `scheduler` and destroys it (nothing when it is null already). The clock
// stands still while the settle waits for work on other threads, so the settle's bound never
// cuts that wait short however slowly the work runs; it moves on by the settle's poll only when
// nothing has been posted for a while (for the measurements the settle looks at on the clock),
// and never as far as that bound. Fails the test when the settle does not end (a hang).
void endModelAsTheQuitDoes(ManualScheduler& scheduler, std::unique_ptr<WorkspaceModel>& model);

// Ends a test body's model so when it goes out of scope, however the body ends: declared right
// after the model.
class EndsAsTheQuitDoes {
public:
    EndsAsTheQuitDoes(ManualScheduler& scheduler, std::unique_ptr<WorkspaceModel>& model)
        : scheduler_(scheduler), model_(model)
    {
    }
    ~EndsAsTheQuitDoes() { endModelAsTheQuitDoes(scheduler_, model_); }
    EndsAsTheQuitDoes(const EndsAsTheQuitDoes&) = delete;
    EndsAsTheQuitDoes& operator=(const EndsAsTheQuitDoes&) = delete;

private:
    ManualScheduler& scheduler_;
    std::unique_ptr<WorkspaceModel>& model_;
};

}  // namespace quessel::test
