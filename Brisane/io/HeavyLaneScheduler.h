#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Brisane/io/DecodeJob.h"
#include "Brisane/io/DecodePriority.h"

namespace brisane {

class SerialQueue;

// Shares the heavy decode lanes (RAW and TIFF files) between waiting jobs: every waiting
// full-resolution job starts before every waiting thumbnail job, jobs of one priority start
// oldest first, the lane freed most recently is reused first, and a job cancelled while it
// waits leaves the line at once. A job that has started runs to its end.
//
// The lock is never held while a job's actions run or while work is submitted to a lane.
class HeavyLaneScheduler {
public:
    // The lanes are not owned and must outlive the scheduler; at the start all are free.
    explicit HeavyLaneScheduler(std::vector<SerialQueue*> lanes);
    HeavyLaneScheduler(const HeavyLaneScheduler&) = delete;
    HeavyLaneScheduler& operator=(const HeavyLaneScheduler&) = delete;

    // Queues a job and starts what can start. A job already cancelled is abandoned on the
    // calling thread.
    void enqueue(DecodeJob job, DecodePriority priority);
    // Withdraws the waiting job that carries this very flag and abandons it on the calling
    // thread. A job that was already handed to a lane is left alone.
    void cancel(const std::shared_ptr<DecodeCancellationFlag>& flag);

    // Jobs still waiting for a lane (for tests and diagnostics).
    std::size_t waitingJobCount() const;
    // Whether no job waits and every lane is free.
    bool isIdle() const;

private:
    struct ReadyWork {
        std::vector<std::pair<SerialQueue*, DecodeJob>> toStart;
        std::vector<DecodeJob> toAbandon;
    };

    ReadyWork startReadyJobs();  // with lock_ held
    void dispatch(ReadyWork work);  // without the lock
    void finish(const DecodeJob& job, SerialQueue* lane);  // runs on the lane

    mutable std::mutex lock_;
    std::size_t laneCount_;
    std::vector<SerialQueue*> freeLanes_;
    std::deque<DecodeJob> fullResolutionWork_;
    std::deque<DecodeJob> thumbnailWork_;
};

}  // namespace brisane
