#pragma once

#include <condition_variable>
#include <mutex>

namespace quessel::test {

// Holds blocking calls on worker threads until the test opens it.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        waiterArrived_.notify_all();
        opened_.wait(lock, [this] { return open_; });
    }

    // Whether `count` calls have reached wait(); does not block.
    bool hasWaiters(int count)
    {
        std::lock_guard lock(mutex_);
        return waiting_ >= count;
    }

    // Blocks until `count` calls have reached wait() (they are running, not queued).
    void awaitWaiters(int count)
    {
        std::unique_lock lock(mutex_);
        waiterArrived_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable waiterArrived_;
    bool open_ = false;
    int waiting_ = 0;
};

}  // namespace quessel::test
