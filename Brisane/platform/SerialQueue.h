#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisane {

// A labelled serial work queue: one worker thread runs the submitted work items one at a
// time in submission order (delayed items when they are due). `sync` blocks the caller until
// its item has run there and hands back its value or rethrows its exception; it must never
// be called from a work item of the same queue (that would wait for itself).
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // runs what is already due, then stops; delayed items not yet due are dropped
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    bool isCurrent() const;  // true on this queue's worker thread

    void async(std::function<void()> work);
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);

    template <typename Function>
    auto sync(Function&& function) -> std::invoke_result_t<Function>
    {
        using Result = std::invoke_result_t<Function>;
        if (isCurrent())
            throw std::logic_error("SerialQueue::sync called from its own queue: " + label_);
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Function>(function));
        std::future<Result> result = task->get_future();
        async([task] { (*task)(); });
        return result.get();
    }

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> work;
    };

    void enqueue(std::chrono::steady_clock::time_point due, std::function<void()> work);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Item> items_;  // kept sorted by (due, order)
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// The number of processors this process may run on (its CPU affinity), at least 1.
int activeProcessorCount();

}  // namespace brisane
