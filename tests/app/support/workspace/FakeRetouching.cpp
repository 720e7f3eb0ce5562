/*
 * Stands in for the retouching library in tests. Each port method packs its arguments into a Call
 * and passes it to handle, which records it and then refuses it, answers it at once or parks the
 * worker thread on a HeldCall. The test thread picks that HeldCall up through waitForCall and
 * answers it, and the worker turns the Answer into a returned image or a thrown error. The fake's
 * mutex_ guards the call lists and released_, while each HeldCall has its own mutex for its answer
 * and flags. The warm-up fake below only records and answers from a list.
 */
#include "support/workspace/FakeRetouching.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/io/CancellationError.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "app/scene/SceneAnalysisRun.h"
#include "support/Gate.h"
#include "support/ManualScheduler.h"
#include "tests/support/HangBackstop.h"

namespace quessel::test {

void FakeRetouching::HeldCall::report(double fraction) const
{
    // Calling an empty std::function throws, and calls such as blends and bakes are made with an
    // empty handler.
    if (progress_)
        progress_(fraction);
}

void FakeRetouching::HeldCall::succeed(brisane::Image image)
{
    std::lock_guard lock(mutex_);
    // The answer is stored under the lock before the wake-up, so the worker's predicate cannot
    // miss it. A second answer given before the worker wakes replaces the first.
    answer_ = Answer{std::move(image), std::nullopt, nullptr};
    answered_.notify_all();
}

void FakeRetouching::HeldCall::succeedLocal(brisane::DenoisePass::LocalUpdateResult result)
{
    std::lock_guard lock(mutex_);
    // updatedDenoisedImage returns this result whole; a method that goes through imageOf takes
    // only its image.
    answer_ = Answer{std::nullopt, std::move(result), nullptr};
    answered_.notify_all();
}

void FakeRetouching::HeldCall::fail(std::exception_ptr error)
{
    std::lock_guard lock(mutex_);
    // The worker rethrows the error on its own thread, so it comes out of the port method and not
    // out of this call.
    answer_ = Answer{std::nullopt, std::nullopt, std::move(error)};
    answered_.notify_all();
}

// Can turn from true back to false: when an answer is also there by the time the worker wakes,
// waitForAnswer clears the flag.
bool FakeRetouching::HeldCall::endedByCancellation() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

FakeRetouching::HeldCall::Answer FakeRetouching::HeldCall::waitForAnswer(const brisane::CancellationToken& cancellation)
{
    // The handler locks mutex_ itself, so it is registered before this thread takes that lock.
    // Being declared first, the registration is also destroyed last, after the lock is released,
    // so a handler running at that moment can still get the mutex.
    brisane::CancellationRegistration wake = cancellation.onCancel([this] {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        answered_.notify_all();
    });
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups as well as an answer or a cancellation that came
    // before the wait began.
    answered_.wait(lock, [this] { return answer_ || cancelled_; });
    // From here waitForCall passes over this call, even if no test ever took it.
    ended_ = true;
    // An answer wins over a cancellation: if succeed and a cancel both come before the worker
    // wakes, the image is returned and endedByCancellation reads false.
    if (answer_)
        cancelled_ = false;
    return answer_ ? *answer_ : Answer{std::nullopt, std::nullopt, std::make_exception_ptr(brisane::CancellationError())};
}

// Polls rather than waits, because the call may only be made after a main-thread step that this
// same thread has to run.
std::shared_ptr<FakeRetouching::HeldCall> FakeRetouching::waitForCall(ManualScheduler& scheduler, Kind kind)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + hangBackstop;
    while (std::chrono::steady_clock::now() < deadline) {
        scheduler.runUntilIdle();
        {
            std::lock_guard lock(mutex_);
            // held_ is in arrival order, so the oldest matching call is handed over first.
            for (const std::shared_ptr<HeldCall>& held : held_) {
                // The fake's lock is taken before the call's. releaseAll drops the first before
                // taking the second, so the two are not locked in the opposite order.
                std::lock_guard heldLock(held->mutex_);
                if (held->call_.kind == kind && !held->taken_ && !held->ended_) {
                    held->taken_ = true;
                    return held;
                }
            }
        }
        // Sleeps with both locks released, so that workers can enter handle in the meantime.
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "no retouching call of kind " << int(kind) << " came";
    // A detached call instead of null lets the test go on after the recorded failure: it can still
    // report and answer, though no worker is waiting.
    return std::make_shared<HeldCall>(Call{}, nullptr);
}

std::vector<FakeRetouching::Call> FakeRetouching::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Counts arrivals, not completions: calls still held and calls refused after releaseAll are
// included.
int FakeRetouching::callCount(Kind kind) const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(calls_.begin(), calls_.end(), [kind](const Call& call) { return call.kind == kind; }));
}

void FakeRetouching::releaseAll()
{
    std::vector<std::shared_ptr<HeldCall>> held;
    {
        std::lock_guard lock(mutex_);
        // The flag and the copy share one lock with handle, so a call is either in the copy and
        // ended below, or arrives later and is refused.
        released_ = true;
        held = held_;
    }
    for (const std::shared_ptr<HeldCall>& call : held) {
        std::lock_guard lock(call->mutex_);
        // A call already answered keeps its answer, even if its worker has not woken yet.
        if (!call->answer_) {
            call->cancelled_ = true;
            call->answered_.notify_all();
        }
    }
}

FakeRetouching::HeldCall::Answer FakeRetouching::handle(Call call, const ProgressHandler& progress,
                                                        const brisane::CancellationToken& cancellation,
                                                        const brisane::Image& image)
{
    std::shared_ptr<HeldCall> held;
    {
        std::lock_guard lock(mutex_);
        // Copied, because the call is moved into the HeldCall further down.
        calls_.push_back(call);
        // Tested before holdCalls, so after releaseAll even a fake that holds nothing throws.
        if (released_)
            return HeldCall::Answer{std::nullopt, std::nullopt, std::make_exception_ptr(brisane::CancellationError())};
        if (!holdCalls)
            return HeldCall::Answer{image, std::nullopt, nullptr};
        held = std::make_shared<HeldCall>(std::move(call), progress);
        held_.push_back(held);
    }
    // Waits without mutex_, which waitForCall needs to find this call and other workers need to
    // record theirs.
    return held->waitForAnswer(cancellation);
}

brisane::Image FakeRetouching::imageOf(HeldCall::Answer answer) const
{
    if (answer.error)
        std::rethrow_exception(answer.error);
    if (answer.local)
        return answer.local->image;
    return answer.image.value_or(brisane::Image());
}

std::shared_ptr<brisane::HealCompositor> FakeRetouching::makeHealCompositor(
    std::shared_ptr<const brisane::MLTileRuntime> runtime)
{
    // No engine: the fake compositor only answers the geometry of dirty regions; bakes go
    // through this port.
    return std::make_shared<brisane::HealCompositor>(nullptr, std::move(runtime));
}

brisane::Image FakeRetouching::processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                              const ProgressHandler& onProgress,
                                              const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::modelPass;
    // Only the address is kept, so a recorded call must not be read through it once the pass is
    // gone.
    call.pass = &pass;
    call.source = source;
    call.hasProgressHandler = bool(onProgress);
    return imageOf(handle(std::move(call), onProgress, cancellation, source));
}

brisane::DenoisePass::LocalUpdateResult FakeRetouching::updatedDenoisedImage(
    const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
    const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
    const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::localUpdate;
    call.pass = &pass;
    call.source = source;
    call.previousDenoised = previousDenoised;
    call.dirtyRects = dirtyRects;
    call.allowFullFallback = allowFullFallback;
    call.hasProgressHandler = bool(onProgress);
    // Does not go through imageOf, which would drop everything but the image of a local result.
    HeldCall::Answer answer = handle(std::move(call), onProgress, cancellation, source);
    if (answer.error)
        std::rethrow_exception(answer.error);
    if (answer.local)
        return *answer.local;
    // A plain image, from succeed or from a fake that holds nothing, is wrapped in a result whose
    // other fields keep their defaults.
    brisane::DenoisePass::LocalUpdateResult result;
    result.image = answer.image.value_or(brisane::Image());
    return result;
}

brisane::Image FakeRetouching::sharpenAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis&,
                                                   brisane::FilmType filmType,
                                                   const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::autoPositive;
    call.source = negative;
    call.filmType = filmType;
    return imageOf(handle(std::move(call), {}, cancellation, negative));
}

// Answers with the sharpened image, as the three calls it stands for do here.
brisane::Image FakeRetouching::sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened,
                                                 double amount, brisane::DenoisePass::BlendMode mode,
                                                 const brisane::NegativeAutoAnalysis&, brisane::FilmType filmType,
                                                 const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::sharpenedNegative;
    call.source = negative;
    call.filmType = filmType;
    call.amount = amount;
    call.blendMode = mode;
    return imageOf(handle(std::move(call), {}, cancellation, sharpened));
}

brisane::Image FakeRetouching::blended(const brisane::Image& original, const brisane::Image& processed, double amount,
                                       brisane::DenoisePass::BlendMode mode, const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::blended;
    call.source = original;
    call.amount = amount;
    call.blendMode = mode;
    // Unheld, the blend gives back the processed image whatever the amount: 0.3 and 1.0 look the
    // same, so tests check the recorded amount.
    return imageOf(handle(std::move(call), {}, cancellation, processed));
}

brisane::Image FakeRetouching::bakeHealedSource(const brisane::HealCompositor&, const brisane::Image& source,
                                                const std::vector<brisane::HealSpot>& spots,
                                                const std::optional<brisane::NegativeAutoAnalysis>&,
                                                std::optional<brisane::FilmType> filmType,
                                                const brisane::CancellationToken& cancellation)
{
    Call call;
    call.kind = Kind::bake;
    call.source = source;
    call.spots = spots;
    call.filmType = filmType;
    return imageOf(handle(std::move(call), {}, cancellation, source));
}

std::vector<FakeModelWarmup::WarmUp> FakeModelWarmup::warmUps() const
{
    std::lock_guard lock(mutex_);
    return warmUps_;
}

bool FakeModelWarmup::warmUp(const std::string& resourceName, ComputeUnits computeUnits,
                             const std::vector<ZeroInput>& inputs)
{
    {
        std::lock_guard lock(mutex_);
        // Recorded before the gate, so a test can see a warm-up that is still held there.
        warmUps_.push_back({resourceName, computeUnits, inputs, RVSceneAnalysis::queue().isCurrent()});
    }
    if (gate)
        gate->wait();
    // With missing = {"a"}, warming up "a" gives false and "b" gives true.
    return std::find(missing.begin(), missing.end(), resourceName) == missing.end();
}

}  // namespace quessel::test
