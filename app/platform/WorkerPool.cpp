#include "app/platform/WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>

namespace quessel {

WorkerPool::WorkerPool(std::string name, int threadLimit)
    : name_(std::move(name))
    , threadLimit_(std::max(1, threadLimit))
{
}

WorkerPool::~WorkerPool()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        assert(!stopping_);
        jobs_.push_back(std::move(job));
        // Each idle thread takes one waiting job; a job left over starts a thread while the
        // limit allows.
        if (static_cast<int>(jobs_.size()) > idleThreads_ && static_cast<int>(threads_.size()) < threadLimit_) {
            threads_.emplace_back([this] { run(); });
            return;
        }
    }
    wake_.notify_one();
}

int WorkerPool::threadCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

void WorkerPool::run()
{
    // Thread names are at most 15 characters.
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleThreads_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idleThreads_;
        if (stopping_)
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds is released off the lock
        lock.lock();
    }
}

}  // namespace quessel
