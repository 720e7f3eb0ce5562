#pragma once

#include <condition_variable>
#include <mutex>

namespace quessel::test {

// Holds blocking calls on worker threads until the test opens it. A gate that goes out of
// scope opens itself and waits until every held call has left it, so a test may end while a
// worker it released has not yet woken up.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate()
    {
        std::unique_lock lock(mutex_);
        open_ = true;
        opened_.notify_all();
        left_.wait(lock, [this] { return inside_ == 0; });
    }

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
        ++inside_;
        waiterArrived_.notify_all();
        opened_.wait(lock, [this] { return open_; });
        --inside_;
        left_.notify_all();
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
    std::condition_variable left_;
    bool open_ = false;
    int waiting_ = 0;
    int inside_ = 0;  // calls in wait() now
};

}  // namespace quessel::test
