/*
 * Runs submitted work on one thread from a vector sorted by due time, then by submission number.
 * Submitters insert under mutex_ and wake the worker, which takes the front item once it is due
 * and runs it with the mutex released, so work may submit more work. The destructor sets stopping_
 * and joins.
 */
#include "Brisane/platform/SerialQueue.h"

#include <sched.h>

#include <algorithm>
#include <cassert>
#include <thread>

namespace brisane {

// worker_ is the last member declared, so the thread starts after the mutex, the condition and the
// list it uses exist.
SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
    , worker_([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == worker_.get_id();
}

void SerialQueue::async(std::function<void()> work)
{
    enqueue(std::chrono::steady_clock::now(), std::move(work));
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    enqueue(std::chrono::steady_clock::now() + delay, std::move(work));
}

void SerialQueue::enqueue(std::chrono::steady_clock::time_point due, std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        Item item{due, nextOrder_++, std::move(work)};
        auto position = std::upper_bound(items_.begin(), items_.end(), item, [](const Item& a, const Item& b) {
            // order breaks ties between equal due times, keeping submission order.
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        items_.insert(position, std::move(item));
    }
    wake_.notify_all();
}

void SerialQueue::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (items_.empty()) {
            if (stopping_)
                return;
            // Looping back rechecks everything, so a spurious wake-up does no harm.
            wake_.wait(lock);
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        if (items_.front().due > now) {
            if (stopping_)
                return;
            wake_.wait_until(lock, items_.front().due);
            continue;
        }
        // The item leaves the vector before the unlock, because an insertion by another thread may
        // move the elements.
        std::function<void()> work = std::move(items_.front().work);
        items_.erase(items_.begin());
        lock.unlock();
        work();
        work = nullptr;  // what the item holds is released outside the lock (its destructors may submit work)
        lock.lock();
    }
}

int activeProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    // Reached when the affinity call fails; hardware_concurrency may return 0, hence the floor of
    // 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace brisane
