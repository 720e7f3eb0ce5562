// The fake engine's range-mask samples: recorded, held by the gate when one is set, answered
// with what the test set.

#include "Brisane/io/CancellationError.h"
#include "support/workspace/FakeServices.h"

namespace quessel::test {

// Sets the answer for later patch calls, and also for one held at the gate, since the stored
// measurement is read only after the wait.
void FakeEngine::setRangeMaskPatch(brisane::RangeMaskPatchMeasurement measurement)
{
    std::lock_guard lock(mutex_);
    rangeMaskPatch_ = std::move(measurement);
}

void FakeEngine::setRangeMaskRegion(brisane::RangeMaskRegionMeasurement measurement)
{
    std::lock_guard lock(mutex_);
    rangeMaskRegion_ = std::move(measurement);
}

std::vector<FakeEngine::RangeMaskCall> FakeEngine::rangeMaskCalls() const
{
    std::lock_guard lock(mutex_);
    return rangeMaskCalls_;
}

// Goes through four steps in order: cancellation check, record, gate, failure or answer. A call
// that fails is therefore still found in rangeMaskCalls().
brisane::RangeMaskPatchMeasurement FakeEngine::measureRangeMaskPatch(
    const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
    const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
    const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        // The lock ends with this block, so the test can read the calls or change the answer while
        // this one waits.
        std::lock_guard lock(mutex_);
        rangeMaskCalls_.push_back({source, recipe, analysis, sourcePoint, std::nullopt});
    }
    if (Gate* gate = rangeMaskGate)
        gate->wait();
    // Called without the mutex. It has to throw to make the measurement fail; if it returns, the
    // normal answer follows.
    if (rangeMaskFailure)
        rangeMaskFailure();
    std::lock_guard lock(mutex_);
    brisane::RangeMaskPatchMeasurement measurement = rangeMaskPatch_;
    // The asked point replaces the one the test set, in the copy only: asked at (12, 30), the
    // answer says sourceX 12 and sourceY 30, and rangeMaskPatch_ stays as it was.
    measurement.sourceX = sourcePoint.x;
    measurement.sourceY = sourcePoint.y;
    return measurement;
}

brisane::RangeMaskRegionMeasurement FakeEngine::measureRangeMaskRegion(
    const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
    const std::optional<brisane::NegativeAutoAnalysis>& analysis, const brisane::Rect& sourceRect,
    const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    {
        std::lock_guard lock(mutex_);
        // Patch and region calls share one list in order of arrival; a region has a rectangle and
        // no point, a patch the reverse.
        rangeMaskCalls_.push_back({source, recipe, analysis, std::nullopt, sourceRect});
    }
    if (Gate* gate = rangeMaskGate)
        gate->wait();
    if (rangeMaskFailure)
        rangeMaskFailure();
    std::lock_guard lock(mutex_);
    brisane::RangeMaskRegionMeasurement measurement = rangeMaskRegion_;
    // The answer carries the rectangle asked for, whatever the test's measurement held.
    measurement.sourceRect = sourceRect;
    return measurement;
}

}  // namespace quessel::test
