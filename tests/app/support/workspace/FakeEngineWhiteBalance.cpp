// The fake engine's white-balance calls: recorded, held by the gate when one is set, answered
// with what the test set.

#include "Brisane/io/CancellationError.h"
#include "support/workspace/FakeServices.h"

namespace quessel::test {

void FakeEngine::setPatchMeasurement(brisane::WhiteBalancePatchMeasurement measurement)
{
    std::lock_guard lock(mutex_);
    patchMeasurement_ = measurement;
}

void FakeEngine::setSolution(brisane::WhiteBalanceSolution solution)
{
    std::lock_guard lock(mutex_);
    solution_ = solution;
}

void FakeEngine::setAutomaticResult(brisane::AutomaticWhiteBalanceResult result)
{
    std::lock_guard lock(mutex_);
    automaticResult_ = result;
}

// The error stays set and is thrown by each patch or automatic call that gets past its gate, until
// another replaces it. A null pointer clears it.
void FakeEngine::setWhiteBalanceError(std::exception_ptr error)
{
    std::lock_guard lock(mutex_);
    whiteBalanceError_ = std::move(error);
}

std::vector<FakeEngine::WhiteBalancePatchCall> FakeEngine::patchCalls() const
{
    std::lock_guard lock(mutex_);
    return patchCalls_;
}

std::vector<FakeEngine::WhiteBalanceSolveCall> FakeEngine::solveCalls() const
{
    std::lock_guard lock(mutex_);
    return solveCalls_;
}

std::vector<FakeEngine::AutomaticWhiteBalanceCall> FakeEngine::automaticCalls() const
{
    std::lock_guard lock(mutex_);
    return automaticCalls_;
}

// Recorded first, then held, then answered, so a test can wait for the call to show in
// patchCalls(), set a measurement or an error, and open the gate to have this same call use it.
brisane::WhiteBalancePatchMeasurement FakeEngine::measureWhiteBalancePatch(
    const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
    const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
    const brisane::WhiteBalanceMeasurementScope& scope, const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        // Released before the wait: the setters and getters take the same mutex and would
        // otherwise block until the gate opened.
        std::lock_guard lock(mutex_);
        patchCalls_.push_back({source, recipe, analysis, sourcePoint, scope});
    }
    if (Gate* gate = whiteBalanceGate)
        gate->wait();
    std::lock_guard lock(mutex_);
    // The error wins over a measurement. The lock guard frees the mutex as the exception leaves.
    if (whiteBalanceError_)
        std::rethrow_exception(whiteBalanceError_);
    // Returned just as the test set it; the asked point is found in the recorded call, not written
    // into the answer.
    return patchMeasurement_;
}

// Answers at once: it takes no cancellation token, doesn't wait at the gate and ignores the error
// set for the other two calls. The starting values are recorded but don't change the solution.
brisane::WhiteBalanceSolution FakeEngine::solveWhiteBalance(const brisane::WhiteBalancePatchMeasurement& measurement,
                                                            double startingTemperature, double startingTint)
{
    std::lock_guard lock(mutex_);
    solveCalls_.push_back({measurement, startingTemperature, startingTint});
    return solution_;
}

// Shares its gate and its error with measureWhiteBalancePatch(), so setting either one affects
// both kinds of call.
brisane::AutomaticWhiteBalanceResult FakeEngine::automaticWhiteBalance(
    const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
    const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::AutomaticWhiteBalanceMode mode,
    const brisane::CancellationToken& cancellation)
{
    // A call cancelled before it starts throws here and leaves nothing in automaticCalls().
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        std::lock_guard lock(mutex_);
        automaticCalls_.push_back({source, recipe, analysis, mode});
    }
    if (Gate* gate = whiteBalanceGate)
        gate->wait();
    std::lock_guard lock(mutex_);
    if (whiteBalanceError_)
        std::rethrow_exception(whiteBalanceError_);
    return automaticResult_;
}

}  // namespace quessel::test
