/*
 * Runs a scene analysis on its queue and hands the one result both to the task's awaiter and to
 * threads blocked in wait(). The run, its error path and the guard in the coroutine frame may each
 * try to resolve the shared object; the first non-null result stays. Because wait() has no
 * timeout, each way a run can end has to lead to a resolve.
 */
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

#include "Brisane/io/CancellationToken.h"
#include "app/platform/QueueCall.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/ports/SegmentationPort.h"

namespace quessel {

namespace {

// Held by the run's coroutine frame: when the frame goes without the analysis having resolved
// the shared result (the task was dropped before it started), a cancelled analysis does.
class ResolveWhenDropped {
public:
    ResolveWhenDropped(std::shared_ptr<SharedSceneAnalysis> shared, RVSceneAnalysisKey key, std::int64_t width,
                       std::int64_t height)
        : shared_(std::move(shared)), key_(std::move(key)), width_(width), height_(height)
    {
    }
    // Moving empties the source's pointer, which makes its destructor do nothing. If it kept the
    // pointer, passing the guard into the coroutine would resolve the result as cancelled before
    // the analysis ran.
    ResolveWhenDropped(ResolveWhenDropped&& other) noexcept
        : shared_(std::move(other.shared_)), key_(other.key_), width_(other.width_), height_(other.height_)
    {
    }
    ResolveWhenDropped(const ResolveWhenDropped&) = delete;
    ResolveWhenDropped& operator=(const ResolveWhenDropped&) = delete;
    ResolveWhenDropped& operator=(ResolveWhenDropped&&) = delete;
    ~ResolveWhenDropped()
    {
        if (shared_ && !shared_->resolvedResult())
            shared_->resolve(std::make_shared<const RVSceneAnalysis::Result>(
                RVSceneAnalysis::cancelledResult(key_, {}, width_, height_)));
    }

    const std::shared_ptr<SharedSceneAnalysis>& shared() const { return shared_; }
    const RVSceneAnalysisKey& key() const { return key_; }

private:
    std::shared_ptr<SharedSceneAnalysis> shared_;
    RVSceneAnalysisKey key_;
    std::int64_t width_;
    std::int64_t height_;
};

// The guard is taken by value so that it lives in the coroutine frame, even if the body never
// starts.
Task<SharedSceneAnalysisResult> analyseAndResolve(std::shared_ptr<SegmentationPort> port, brisane::Image upright,
                                                  ResolveWhenDropped guard)
{
    auto analysis = [port = std::move(port), upright = std::move(upright), key = guard.key(),
                     shared = guard.shared(), token = thisTask::cancellationToken()] {
        SharedSceneAnalysisResult result;
        try {
            result = port->analyzeScene(upright, key, token);
        } catch (...) {
            // The analysis promises a result on every path; should it break that, a waiting
            // pass still gets one.
            shared->resolve(std::make_shared<const RVSceneAnalysis::Result>(
                RVSceneAnalysis::cancelledResult(key, {}, upright.width(), upright.height())));
            // The task's awaiter gets the exception, while waiting threads get the cancelled
            // result.
            throw;
        }
        // Resolved on the queue, so waiters wake without needing the coroutine to resume.
        shared->resolve(result);
        return result;
    };
    co_return co_await onQueue(RVSceneAnalysis::queue(), std::move(analysis));
}

}  // namespace

Task<SharedSceneAnalysisResult> runSharedSceneAnalysis(std::shared_ptr<SegmentationPort> port, brisane::Image upright,
                                                       RVSceneAnalysisKey key,
                                                       std::shared_ptr<SharedSceneAnalysis> shared)
{
    // Read before the image is moved from in the call below.
    const std::int64_t width = upright.width();
    const std::int64_t height = upright.height();
    return analyseAndResolve(std::move(port), std::move(upright),
                             ResolveWhenDropped(std::move(shared), std::move(key), width, height));
}

void SharedSceneAnalysis::resolve(SharedSceneAnalysisResult result)
{
    // Null stands for "not resolved yet", so it can't be stored as a result.
    if (!result)
        return;
    {
        std::lock_guard guard(lock_);
        if (result_)
            return;
        result_ = std::move(result);
    }
    resolved_.notify_all();
}

SharedSceneAnalysisResult SharedSceneAnalysis::wait()
{
    std::unique_lock guard(lock_);
    // The predicate returns at once if the result is already there and sleeps again after a
    // spurious wake-up.
    resolved_.wait(guard, [this] { return result_ != nullptr; });
    return result_;
}

SharedSceneAnalysisResult SharedSceneAnalysis::resolvedResult() const
{
    std::lock_guard guard(lock_);
    return result_;
}

}  // namespace quessel
