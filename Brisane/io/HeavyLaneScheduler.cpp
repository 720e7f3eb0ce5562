/*
 * Hands decode jobs to a fixed set of serial queues, one job to a lane at a time. Both enqueue and
 * finish call startReadyJobs under the lock to pair waiting jobs with free lanes, then dispatch
 * the result after releasing it. A lane leaves the free list when it is paired and comes back in
 * finish, which looks for the next job at once, so the line keeps moving without a thread of its
 * own.
 */
#include "Brisane/io/HeavyLaneScheduler.h"

#include "Brisane/platform/SerialQueue.h"

namespace brisane {

HeavyLaneScheduler::HeavyLaneScheduler(std::vector<SerialQueue*> lanes)
    : laneCount_(lanes.size())
    , freeLanes_(std::move(lanes))
{
}

void HeavyLaneScheduler::enqueue(DecodeJob job, DecodePriority priority)
{
    ReadyWork work;
    {
        std::unique_lock lock(lock_);
        if (job.isCancelled()) {
            lock.unlock();
            job.abandon();
            return;
        }
        (priority == DecodePriority::fullResolution ? fullResolutionWork_ : thumbnailWork_).push_back(std::move(job));
        work = startReadyJobs();
    }
    dispatch(std::move(work));
}

void HeavyLaneScheduler::cancel(const std::shared_ptr<DecodeCancellationFlag>& flag)
{
    DecodeJob withdrawn;
    {
        std::lock_guard lock(lock_);
        auto withdraw = [&](std::deque<DecodeJob>& list) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                // A job without a flag is passed over, so a null argument withdraws nothing.
                if (it->cancellation && it->cancellation == flag) {
                    withdrawn = std::move(*it);
                    list.erase(it);
                    return true;
                }
            }
            return false;
        };
        if (!withdraw(fullResolutionWork_) && !withdraw(thumbnailWork_))
            return;
    }
    withdrawn.abandon();
}

std::size_t HeavyLaneScheduler::waitingJobCount() const
{
    std::lock_guard lock(lock_);
    return fullResolutionWork_.size() + thumbnailWork_.size();
}

bool HeavyLaneScheduler::isIdle() const
{
    std::lock_guard lock(lock_);
    // Empty lists are not enough: a running job is in neither, and shows only as a lane absent
    // from freeLanes_.
    return fullResolutionWork_.empty() && thumbnailWork_.empty() && freeLanes_.size() == laneCount_;
}

HeavyLaneScheduler::ReadyWork HeavyLaneScheduler::startReadyJobs()
{
    ReadyWork work;
    while (!freeLanes_.empty()) {
        std::deque<DecodeJob>* list = !fullResolutionWork_.empty() ? &fullResolutionWork_
            : !thumbnailWork_.empty()                                ? &thumbnailWork_
                                                                     : nullptr;
        if (list == nullptr)
            break;
        DecodeJob job = std::move(list->front());
        list->pop_front();
        // A cancelled job takes no lane, so the loop offers the same lane to the next one.
        if (job.isCancelled()) {
            work.toAbandon.push_back(std::move(job));
            continue;
        }
        SerialQueue* lane = freeLanes_.back();
        freeLanes_.pop_back();
        work.toStart.emplace_back(lane, std::move(job));
    }
    return work;
}

void HeavyLaneScheduler::dispatch(ReadyWork work)
{
    for (DecodeJob& job : work.toAbandon)
        job.abandon();
    // The task holds a bare `this`: the scheduler must outlive all work handed to its lanes.
    for (auto& [lane, job] : work.toStart)
        lane->async([this, lane = lane, job = std::move(job)] { finish(job, lane); });
}

void HeavyLaneScheduler::finish(const DecodeJob& job, SerialQueue* lane)
{
    // A job reports its own errors to its caller; should one escape anyway, the lane must
    // still be freed, or the heavy lanes would silently run out.
    try {
        // The flag may have been set after the job was paired with this lane but before its turn
        // came.
        if (job.isCancelled())
            job.abandon();
        else
            job.start();
    } catch (...) {
    }
    ReadyWork work;
    {
        std::lock_guard lock(lock_);
        freeLanes_.push_back(lane);
        work = startReadyJobs();
    }
    dispatch(std::move(work));
}

}  // namespace brisane
